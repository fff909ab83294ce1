#include "platform/rtl/hand_out.h"

THandOut::THandOut(std::uint64_t Count, unsigned Workers) {
  const std::uint64_t W = std::max(1u, Workers);
  // Few atomic operations, while a worker that drew cheap indices still comes back many times.
  FChunk = std::clamp<std::uint64_t>(Count / (W * 64), 1, 1024);
  FTaper = W * 16;
}
