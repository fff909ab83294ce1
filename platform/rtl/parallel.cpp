#include "platform/rtl/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

#include "platform/rtl/exception.h"
#include "platform/rtl/thread_pool.h"

namespace {

// Indices go out in chunks from one atomic cursor, so that a worker that drew
// cheap indices comes back for more. Small chunks keep the last ones short;
// each chunk costs one atomic add.
std::uint64_t ChunkSize(std::uint64_t Count, unsigned Workers) {
  const std::uint64_t PerWorkerShare = Count / (std::uint64_t{Workers} * 64);
  return std::clamp<std::uint64_t>(PerWorkerShare, 1, 1024);
}

class TForJob final : public TThreadPool::TJob {
public:
  TForJob(TObject* Sender, int Low, std::uint64_t Count, std::uint64_t Chunk, TIteratorEvent Event)
      : FSender(Sender), FLow(Low), FCount(Count), FChunk(Chunk), FEvent(Event) {}

  void Run() override {
    try {
      for (;;) {
        const std::uint64_t First = FNext.fetch_add(FChunk, std::memory_order_relaxed);
        if (First >= FCount) return;
        const std::uint64_t Last = std::min(First + FChunk, FCount);
        for (std::uint64_t Offset = First; Offset < Last; ++Offset) {
          if (FFailed.load(std::memory_order_relaxed)) return;
          FEvent(FSender, static_cast<int>(FLow + static_cast<std::int64_t>(Offset)));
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
  void Fail(std::exception_ptr Error) {
    std::lock_guard Guard(FErrorLock);
    if (!FError) FError = std::move(Error);
    FFailed.store(true, std::memory_order_relaxed);
    FNext.store(FCount, std::memory_order_relaxed);
  }

  TObject* const FSender;
  const std::int64_t FLow;
  const std::uint64_t FCount;
  const std::uint64_t FChunk;
  const TIteratorEvent FEvent;
  alignas(64) std::atomic<std::uint64_t> FNext{0};
  alignas(64) std::atomic<bool> FFailed{false};
  std::mutex FErrorLock;
  std::exception_ptr FError;
};

}  // namespace

TLoopResult TParallel::For(TObject* Sender, int Low, int High, TIteratorEvent Event) {
  if (High < Low) return TLoopResult{true, {}};  // without starting the default pool
  return For(TThreadPool::Default(), Sender, Low, High, Event);
}

TLoopResult TParallel::For(TThreadPool& Pool, TObject* Sender, int Low, int High, TIteratorEvent Event) {
  TLoopResult Result;
  if (High >= Low) {
    const auto Count = static_cast<std::uint64_t>(std::int64_t{High} - Low + 1);
    TForJob Job(Sender, Low, Count, ChunkSize(Count, Pool.WorkerCount()), Event);
    Pool.RunOnAll(Job);
    Job.RaiseIfFailed();
  }
  Result.Completed = true;
  return Result;
}
