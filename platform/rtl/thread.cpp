/*
 * Hands a thread from one owner to another; dropping one not yet joined ends the program.
 */
#include "platform/rtl/thread.h"

#include <exception>
#include <utility>

TThread& TThread::operator=(TThread&& Other) noexcept {
  if (this != &Other) {
    if (Joinable()) std::terminate();
    // Emptying Other leaves a single owner to join the thread and unmap its stack.
    FHandle = std::exchange(Other.FHandle, 0);
    FJoinable = std::exchange(Other.FJoinable, false);
    FStack = std::exchange(Other.FStack, nullptr);
    FStackBytes = std::exchange(Other.FStackBytes, 0);
  }
  return *this;
}

TThread::~TThread() {
  if (FJoinable) std::terminate();
}
