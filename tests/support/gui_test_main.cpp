// The main of the test programs that show windows: the application is
// initialized once, before the tests, and finalized after them, except when
// the tests are only being listed (CTest's discovery lists them, and needs no
// display for it). Built in two kinds (tests/support/CMakeLists.txt): with
// MORVANE_TEST_MAIN_MAKES_NATIVE_ACCESS the backend's native access (tests/native_access) is made here too,
// so that its box watcher works from the first test on. Either failing to
// start ends the program with status 1 before any test, saying why.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/gui/application.h"
#if defined(MORVANE_TEST_MAIN_MAKES_NATIVE_ACCESS)
#include "tests/native_access/native_access.h"
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) {
    try {
      Application->Initialize();
#if defined(MORVANE_TEST_MAIN_MAKES_NATIVE_ACCESS)
      TNativeAccess::Get();
#endif
    } catch (const Exception& E) {
      std::fprintf(stderr, "cannot start the GUI tests: %s\n", E.Message.ToUtf8().c_str());
      return 1;
    }
  }
  const int Status = RUN_ALL_TESTS();
  Application->Finalize();
  return Status;
}
