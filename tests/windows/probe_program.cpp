// The escape mode tried as the programs try it at their start, and nothing
// else: the driver starts it with the console's cursor where a printed probe
// would wrap into the next row or scroll the buffer, and reads back what is
// left. Ends with 0 where the classic way is chosen, 2 where escape
// sequences are, 1 without a console.
#include <windows.h>

#include "console/windows/escape_console.h"

int wmain()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) return 1;
    return take_escape_mode(out, mode) ? 2 : 0;
}
