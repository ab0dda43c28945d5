// Whether anybody sees the console this process draws on: its standard
// handles and its window, read for the rule in console_rules. Only
// console/windows uses it.
#pragma once

bool anybody_sees_the_console();
