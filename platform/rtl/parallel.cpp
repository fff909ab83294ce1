#include "platform/rtl/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/rtl/exception.h"
#include "platform/rtl/hand_out.h"
#include "platform/rtl/parallel_observer.h"
#include "platform/rtl/thread_pool.h"

namespace {

// Indices go out in chunks of contiguous shares, one per worker, a worker that
// runs dry taking half of the largest share left (TShares), so that a worker that
// drew cheap indices comes back for more and the workers finish together.
class TForJob final : public TThreadPool::TJob {
public:
  TForJob(TObject* Sender, int Low, std::uint64_t Count, unsigned Workers, TIteratorEvent Event)
      : FSender(Sender), FLow(Low), FShares(Count, Workers), FEvent(Event) {}

  void Run() override {
    // Locals, so that they stay in registers across the calls.
    TObject* const Sender = FSender;
    const TIteratorEvent Event = FEvent;
    const std::int64_t Low = FLow;
    try {
      TShares::TTaker Taker(FShares);
      for (TChunk Chunk; (Chunk = Taker.Next()).Size != 0;) {
        for (std::uint64_t Offset = Chunk.First; Offset < Chunk.First + Chunk.Size; ++Offset) {
          if (FFailed.load(std::memory_order_acquire)) return;
          Event(Sender, static_cast<int>(Low + static_cast<std::int64_t>(Offset)));
        }
      }
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  void RaiseIfFailed() {
    if (!FError) return;
    try {
      std::rethrow_exception(FError);
    } catch (const Exception&) {
      throw;
    } catch (const std::exception& E) {
      throw Exception(UnicodeString::FromUtf8(E.what()));
    } catch (...) {
      throw Exception(u"An iteration of a parallel loop raised an exception that is not an Exception");
    }
  }

private:
  // Stops the calls before anything else, so that the other workers start no
  // further call once they can see anything this thread wrote after the failure:
  // each loads the flag before every call.
  void Fail(std::exception_ptr Error) {
    FFailed.store(true, std::memory_order_release);
    {
      std::lock_guard Guard(FErrorLock);
      if (!FError) FError = std::move(Error);
    }
    if (const TLoopFailureObserver& Observer = LoopFailureObserver()) Observer();
  }

  TObject* const FSender;
  const std::int64_t FLow;
  TShares FShares;
  const TIteratorEvent FEvent;
  alignas(64) std::atomic<bool> FFailed{false};
  std::mutex FErrorLock;
  std::exception_ptr FError;
};

}  // namespace

TLoopFailureObserver& LoopFailureObserver() {
  static TLoopFailureObserver Observer;
  return Observer;
}

TLoopResult TParallel::For(TObject* Sender, int Low, int High, TIteratorEvent Event) {
  if (High < Low) return TLoopResult{true, {}};  // without starting the default pool
  return For(TThreadPool::Default(), Sender, Low, High, Event);
}

TLoopResult TParallel::For(TThreadPool& Pool, TObject* Sender, int Low, int High, TIteratorEvent Event) {
  TLoopResult Result;
  if (High >= Low) {
    const auto Count = static_cast<std::uint64_t>(std::int64_t{High} - Low + 1);
    TForJob Job(Sender, Low, Count, std::max(1u, Pool.WorkerCount()), Event);
    // A pool of no workers runs a job nowhere: the caller takes every chunk itself.
    if (Pool.WorkerCount() == 0)
      Job.Run();
    else
      Pool.RunOnAll(Job);
    Job.RaiseIfFailed();
  }
  Result.Completed = true;
  return Result;
}
