// The affinity mask's count for any mask the kernel may give, of any size: the
// call refuses masks too small for the machine's processors, as
// sched_getaffinity does.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/rtl/processors.h"
#include "tests/fuzz/fuzz_check.h"

// The input: two bytes for the mask's size the call needs (in bytes, from 0 to
// 255 KiB, in steps of 4), then the mask's bytes (zero past the input's end).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const std::size_t Needed = (std::size_t{Data[0]} | std::size_t{Data[1]} << 8) * 4;
  const std::uint8_t* const Bits = Data + 2;
  const std::size_t BitBytes = Size - 2;
  std::size_t Given = 0;
  const unsigned Count = AffinityCount([&](std::size_t Bytes, void* Mask) {
    FUZZ_CHECK(Bytes % sizeof(std::uint64_t) == 0, "a mask of part of a word");
    if (Bytes < Needed) return -1;
    std::memset(Mask, 0, Bytes);
    Given = Bytes < BitBytes ? Bytes : BitBytes;
    std::memcpy(Mask, Bits, Given);
    return 0;
  });
  unsigned Expected = 0;
  for (std::size_t I = 0; I < Given; ++I) Expected += static_cast<unsigned>(std::popcount(Bits[I]));
  // A mask larger than the largest asked for is never read: the count is 0.
  FUZZ_CHECK(Count == Expected, "the count is not the mask's bits");
  return 0;
}
