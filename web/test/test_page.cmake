# Writes the test site's page: the site's own, with the test-only programs in
# the menu (hidden: screenshots show the real page), so that
# index.html#fault_program/NAME and index.html#guess_program start them.
file(READ ${PAGE} page)
string(REPLACE "<!-- more programs -->"
  "<li hidden><a class=\"program\" href=\"#fault_program\">fault_program</a></li>
      <li hidden><a class=\"program\" href=\"#guess_program\">guess_program</a></li>"
  page "${page}")
file(WRITE ${OUT} "${page}")
