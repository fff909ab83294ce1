#pragma once

#include "platform/rtl/unicode_string.h"

// The running program's file name, without its folder and extension
// ("Morvane" for /usr/bin/Morvane and for C:\Programs\Morvane.exe).
UnicodeString ExecutableBaseName();

// The processors this process may run on (its affinity), at least 1.
unsigned AvailableProcessors();
