#pragma once

#include <vector>

#include "platform/rtl/unicode_string.h"

// The running program's file name, without its folder and extension
// ("Morvane" for /usr/bin/Morvane and for C:\Programs\Morvane.exe), from a path
// of any length; "morvane" when the system gives no name.
UnicodeString ExecutableBaseName();

// The seam under ExecutableBaseName: the name from the first of Paths that ends
// in a file name (the platform's separators end a folder), else "morvane".
UnicodeString ProgramNameFromPaths(const std::vector<UnicodeString>& Paths);
// The characters that end a folder in a path here: "/", and on Windows "\\" too.
extern const char16_t PathSeparators[];
