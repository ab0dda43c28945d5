// The console's keys as the line editor takes them: the platform's input,
// a terminal's bytes through the shared key decoder, Windows' keys as they
// come.
#pragma once

#include "console/key_source.h"

key_source& console_keys();
