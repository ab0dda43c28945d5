# Writes the test site's page: the site's own, with the test-only program in
# the menu (hidden: screenshots show the real page), so that
# index.html#fault_program/NAME starts it.
file(READ ${PAGE} page)
string(REPLACE "<!-- more programs -->"
  "<li hidden><a class=\"program\" href=\"#fault_program\">fault_program</a></li>"
  page "${page}")
file(WRITE ${OUT} "${page}")
