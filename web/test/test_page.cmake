# Writes the test site's page: the site's own, with the test-only program in
# the menu (hidden: screenshots show the real page), so that
# index.html#fault_program/NAME starts it.
file(READ ${PAGE} page)
string(REPLACE "<!-- more programs -->"
  "<li hidden><button type=\"button\" data-program=\"fault_program\">fault_program</button></li>"
  page "${page}")
file(WRITE ${OUT} "${page}")
