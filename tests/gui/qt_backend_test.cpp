// The Qt backend's own cases beyond the window's contract.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/gui/application.h"
#include "platform/gui/qt/backend_testing.h"
#include "platform/rtl/exception.h"
#include "tests/native_access/native_access.h"

namespace {

// Whether Bytes from Start lie in one mapping of this process that can be
// neither read, written nor run: address space taken, and no memory.
bool HeldInaccessible(const void* Start, std::size_t Bytes) {
  const auto From = reinterpret_cast<std::uintptr_t>(Start);
  std::ifstream Maps("/proc/self/maps");
  for (std::string Line; std::getline(Maps, Line);) {
    unsigned long long Low = 0, High = 0;
    char Access[5] = {};
    if (std::sscanf(Line.c_str(), "%llx-%llx %4s", &Low, &High, Access) == 3 && Low <= From && From + Bytes <= High)
      return std::string(Access, 3) == "---";
  }
  return false;
}

// Under a limit on the address space, work that fails for want of it leaves the
// toolkit too little to show the error box and go on: so the backend holds
// room back from its start, gives it back for the box, and holds it again once
// the box is closed, for the next box.
TEST(QtBackend, TheBoxsReserveIsHeldFromTheStartAndAgainAfterEachBox) {
  TNativeAccess& Native = TNativeAccess::Get();
  ASSERT_NE(nullptr, QtBackendTesting::HeldBoxReserve()) << "not held once the toolkit is up";
  EXPECT_TRUE(HeldInaccessible(QtBackendTesting::HeldBoxReserve(), QtBackendTesting::BoxReserveSize()));
  for (int Box = 1; Box <= 2; ++Box) {
    SCOPED_TRACE(Box);
    Application->ShowException(Exception(u"the pool cannot start"));
    Native.ProcessEvents();
    ASSERT_EQ(1u, Native.TakeBoxesSeen().size());
    const void* Reserve = QtBackendTesting::HeldBoxReserve();
    ASSERT_NE(nullptr, Reserve) << "not held again after the box";
    EXPECT_TRUE(HeldInaccessible(Reserve, QtBackendTesting::BoxReserveSize()));
  }
}

}  // namespace
