// The GUI suite's main: the application is initialized once, before the tests,
// except when the tests are only being listed.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/gui/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) {
    try {
      Application->Initialize();
    } catch (const Exception& E) {
      std::fprintf(stderr, "cannot start the GUI tests: %s\n", E.Message.ToUtf8().c_str());
      return 1;
    }
  }
  const int Status = RUN_ALL_TESTS();
  Application->Finalize();
  return Status;
}
