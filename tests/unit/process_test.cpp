/*
 * Checks that a program's name is the last part of the first path that has one, less its last
 * extension, with a fixed name to fall back on, and that this test binary gets its own.
 */
#include "platform/rtl/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TNameCase {
  const char* What;
  std::vector<UnicodeString> Paths;
  UnicodeString Name;
};

// Folders that together make a path far beyond PATH_MAX (4096) and MAX_PATH.
UnicodeString Deep(const char16_t* Leaf) {
  std::u16string Path;
  // 60 folders of 121 characters with their slash make 7260 before the leaf.
  for (int I = 0; I < 60; ++I) Path += u"/" + std::u16string(120, static_cast<char16_t>(u'a' + I % 26));
  return Path + u"/" + Leaf;
}

TEST(ProgramName, ComesFromThePathOrFallsBack) {
  // Paths are tried in order: in the folder row the first four end in a slash, "." or "..", so
  // only "../x" gives a name.
  const TNameCase Cases[] = {
      {"an installed program", {u"/usr/bin/morvane"}, u"morvane"},
      {"the extension goes", {u"/opt/x.y/Morvane.exe"}, u"Morvane"},
      {"only the last extension", {u"/opt/Morvane.1.exe"}, u"Morvane.1"},
      {"a leading dot is the name", {u"/home/u/.morvane"}, u".morvane"},
      {"a relative path", {u"./morvane-deep"}, u"morvane-deep"},
      {"no folder", {u"morvane"}, u"morvane"},
      {"a path of 7000 and more characters", {Deep(u"morvane-deep")}, u"morvane-deep"},
      {"the link unreadable, the executed path", {u"", u"./morvane-deep"}, u"morvane-deep"},
      {"a folder is no name", {u"/usr/bin/", u"/", u"/a/.", u"/a/..", u"../x"}, u"x"},
      {"nothing at all", {u"", u""}, u"morvane"},
      {"no paths", {}, u"morvane"},
  };
  for (const TNameCase& Case : Cases) EXPECT_EQ(ProgramNameFromPaths(Case.Paths), Case.Name) << Case.What;
}

// This test program's own name, read from the system.
TEST(ProgramName, OfThisProgramIsItsFileName) { EXPECT_EQ(ExecutableBaseName(), UnicodeString(u"rtl_tests")); }

}  // namespace
