// The terminal's character set, learnt once at start-up from the locale,
// the way terminal programs do: UTF-8, or a set of single bytes.
#pragma once

#include "console/terminal_charset.h"

// The locale's character set (LC_CTYPE from the environment). Builds its
// tables at the first call; later calls give the same.
terminal_charset charset_of_locale();

// The tables of a character set by its name, as iconv knows it. UTF-8 for a
// name iconv does not know. Each call rebuilds the one set of tables.
terminal_charset charset_named(const char* codeset);
