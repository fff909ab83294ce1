/*
 * Takes a program's name from the first path that yields one, else a fixed name.
 */
#include "platform/rtl/process.h"

UnicodeString ProgramNameFromPaths(const std::vector<UnicodeString>& Paths) {
  for (const UnicodeString& Path : Paths) {
    // With no separator, npos + 1 wraps to 0 and keeps everything.
    std::u16string Name = Path.Data().substr(Path.Data().find_last_of(PathSeparators) + 1);
    if (const auto Dot = Name.find_last_of(u'.'); Dot != std::u16string::npos && Dot > 0) Name.resize(Dot);
    // ".." was cut to "." above, so this skips both.
    if (!Name.empty() && Name != u".") return Name;
  }
  return u"morvane";
}
