/*
 * Starts and joins threads through the C runtime and measures free address space by trial. Start
 * hands Run a heap-allocated Body, and the TThread it returns keeps the handle until Join waits on
 * it and closes it.
 */
#include <windows.h>
#include <process.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/rtl/thread.h"

namespace {

// Takes ownership of Body, so whatever it captured is destroyed on this thread before Join can
// return.
unsigned __stdcall Run(void* Parameter) {
  const std::unique_ptr<std::function<void()>> Body(static_cast<std::function<void()>*>(Parameter));
  try {
    (*Body)();
  } catch (...) {
    std::terminate();
  }
  return 0;
}

}  // namespace

TThread TThread::Start(std::function<void()> Body, std::size_t StackSize) {
  // The size is the reservation: without the flag it would be the part committed
  // at once, and the reservation the executable's default (2 MiB).
  if constexpr (sizeof(std::size_t) > sizeof(unsigned)) {
    if (StackSize > 0xFFFFFFFFu)
      throw std::system_error(std::make_error_code(std::errc::not_enough_memory), "_beginthreadex");
  }
  auto Owned = std::make_unique<std::function<void()>>(std::move(Body));
  // Cleared first, so a value left by an earlier call is not taken for this one's error.
  errno = 0;
  const std::uintptr_t Handle = _beginthreadex(nullptr, static_cast<unsigned>(StackSize), Run, Owned.get(),
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (Handle == 0) {
    const int Error = errno != 0 ? errno : EAGAIN;
    throw std::system_error(Error, std::generic_category(), "_beginthreadex");
  }
  // The thread may already have deleted Body; release only forgets the pointer. On the failure
  // path above, Owned still frees it.
  static_cast<void>(Owned.release());  // the thread's now
  TThread Thread;
  Thread.FHandle = Handle;
  Thread.FJoinable = true;
  return Thread;
}

void TThread::Join() {
  if (!FJoinable) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
  const HANDLE Handle = reinterpret_cast<HANDLE>(FHandle);
  if (WaitForSingleObject(Handle, INFINITE) != WAIT_OBJECT_0)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "WaitForSingleObject");
  // _beginthreadex leaves its handle for the caller to close.
  CloseHandle(Handle);
  FHandle = 0;
  FJoinable = false;
}

// The probe needs one contiguous range, so scattered gaps adding up to Bytes do not count.
bool AddressSpaceFree(std::size_t Bytes) {
  void* Probe = VirtualAlloc(nullptr, Bytes, MEM_RESERVE, PAGE_NOACCESS);
  if (!Probe) return false;
  VirtualFree(Probe, 0, MEM_RELEASE);
  return true;
}
