// Under Wine, a process that exits while one of its threads is still starting
// can die of SIGSEGV after its last line: Wine signals the half-made thread to
// end, and the thread's handler finds no thread block yet (seen in 1 of some
// 300 runs of a short test, and in 9 of 1000 runs of a program that starts a
// thread and returns). GoogleTest starts such a thread: the first SCOPED_TRACE
// or failed assertion on a thread starts a watcher for it, so a test program
// that uses one and ends a few milliseconds later could crash after passing.
//
// So before a test program exits, it waits until every other thread of the
// process has started. A thread that starts runs the executable's TLS
// callbacks, before its own function; the callback here notes its id.
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>

namespace {

constexpr LONG MostNoted = 4096;
std::atomic<DWORD> Started[MostNoted];
std::atomic<LONG> StartedCount{0};

void NTAPI OnThreadEvent(PVOID, DWORD Reason, PVOID) {
  if (Reason != DLL_THREAD_ATTACH) return;
  const LONG Slot = StartedCount.load();
  if (Slot >= MostNoted) return;
  Started[Slot].store(GetCurrentThreadId());
  StartedCount.fetch_add(1);
}

bool HasStarted(DWORD Id) {
  const LONG Count = StartedCount.load();
  for (LONG I = 0; I < Count && I < MostNoted; ++I)
    if (Started[I].load() == Id) return true;
  return false;
}

// Whether a thread of this process, other than the caller, has not reached its TLS callbacks.
bool AThreadIsStarting() {
  const HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return false;
  bool Starting = false;
  THREADENTRY32 Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Thread32First(Snapshot, &Entry); More && !Starting; More = Thread32Next(Snapshot, &Entry))
    Starting = Entry.th32OwnerProcessID == GetCurrentProcessId() && Entry.th32ThreadID != GetCurrentThreadId() &&
               !HasStarted(Entry.th32ThreadID);
  CloseHandle(Snapshot);
  return Starting;
}

void WaitForStartingThreads() {
  // Threads start in microseconds; the bound only keeps a thread that never
  // runs the callbacks from holding the exit up.
  for (int Waited = 0; Waited < 2000 && AThreadIsStarting(); ++Waited) Sleep(1);
}

// Registered before main, so that it runs after the destructors of the statics
// made later, near the end of the exit.
const int Registered = std::atexit(WaitForStartingThreads);

}  // namespace

// Among the executable's TLS callbacks, which the C runtime brackets with its own
// sections .CRT$XLA and .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLM"), used)) const PIMAGE_TLS_CALLBACK MorvaneNoteThreadStart = OnThreadEvent;
