#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// A thread that the system starts with a stack of the size asked for, which
// std::thread cannot do. Moved, not copied; it must be joined before it goes, or
// the program ends, as with std::thread.
class TThread {
public:
  TThread() noexcept = default;
  TThread(TThread&& Other) noexcept { *this = static_cast<TThread&&>(Other); }
  TThread& operator=(TThread&& Other) noexcept;
  ~TThread();

  // Starts a thread that runs Body on a stack that reserves StackSize bytes of
  // address space (raised to the system's least, rounded up to its unit). Raises
  // std::system_error with the system's error when it cannot; Body is then
  // destroyed without running. An exception that leaves Body ends the program.
  static TThread Start(std::function<void()> Body, std::size_t StackSize);

  bool Joinable() const noexcept { return FJoinable; }
  // Waits until the thread's Body has returned; the thread is then no longer
  // joinable. Raises std::system_error if it is not joinable, or the system fails.
  void Join();

private:
  std::uintptr_t FHandle = 0;  // the system's name for the thread
  bool FJoinable = false;      // FHandle names a thread not yet joined
  // Where the system keeps the stacks of ended threads for reuse, Start gives the
  // thread one of its own, and Join unmaps it: the address space comes back.
  void* FStack = nullptr;
  std::size_t FStackBytes = 0;
};

// Whether Bytes of address space could be reserved now: a limit on it (ulimit
// -v), or the whole space of a 32-bit process in use, may leave less.
bool AddressSpaceFree(std::size_t Bytes);
