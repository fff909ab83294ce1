// The sizes in which a parallel loop hands out its indices, at their edges.
#include "platform/rtl/hand_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every int: the most indices a loop can have.
constexpr std::uint64_t EveryInt = std::uint64_t{UINT_MAX} + 1;

std::string Describe(std::uint64_t Count, unsigned Workers) {
  return std::to_string(Count) + " indices on " + std::to_string(Workers) + " workers";
}

TEST(HandOut, TheFullChunkIsASixtyFourthOfAWorkersShareFrom1To1024) {
  struct TCase {
    std::uint64_t Count;
    unsigned Workers;
    std::uint64_t Chunk, Taper;
  };
  const TCase Cases[] = {
      {1, 1, 1, 16},  // one index
      {1, 15, 1, 240},
      {3, 8, 1, 128},           // fewer indices than workers
      {8 * 64 - 1, 8, 1, 128},  // below a chunk of 2
      {8 * 64 * 2, 8, 2, 128},
      {1000, 4, 3, 64},                  // 1000 / 256
      {4 * 64 * 1024 - 1, 4, 1023, 64},  // just below the largest chunk
      {4 * 64 * 1024, 4, 1024, 64},
      {4 * 64 * 1024 * 100, 4, 1024, 64},  // and no larger
      {100, 1, 1, 16},                     // one worker
      {64 * 1024 - 1, 1, 1023, 16},
      {50'000'000, 1, 1024, 16},  // the program's range
      {50'000'000, 15, 1024, 240},
      {1'000'000, 1024, 15, 16384},  // many workers
      {1'000'000, 4096, 3, 65536},
      {4096 * 64 * 1024 - 1, 4096, 1023, 65536},
      {INT_MAX, 32768, 1023, 524288},             // 1..INT_MAX: one short of 1024 * 64 per worker
      {std::uint64_t{INT_MAX} + 1, 4, 1024, 64},  // beyond INT_MAX
      {EveryInt, 1, 1024, 16},
      {EveryInt, 1024, 1024, 16384},
      {EveryInt, 4096, 1024, 65536},
      {EveryInt, 0, 1024, 16},  // no workers counts as one
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Describe(C.Count, C.Workers));
    const THandOut HandOut(C.Count, C.Workers);
    EXPECT_EQ(C.Chunk, HandOut.Chunk());
    EXPECT_EQ(C.Taper, HandOut.Taper());
  }
}

// Full chunks down to the taper point (Chunk * Taper left), then what is left
// divided by the taper (16 per worker), down to single indices at the end.
TEST(HandOut, TheNextChunkIsFullUntilTheTaperPointThenShrinksToOne) {
  struct TCase {
    std::uint64_t Count;
    unsigned Workers;
    std::uint64_t Left, Next;
  };
  const TCase Cases[] = {
      {EveryInt, 4, EveryInt, 1024},       // the first chunk of every int
      {EveryInt, 4, 1024 * 64, 1024},      // the taper point
      {EveryInt, 4, 1024 * 64 - 1, 1023},  // past it
      {EveryInt, 4, 64 * 2, 2},
      {EveryInt, 4, 64 * 2 - 1, 1},
      {EveryInt, 4, 3, 1},   // fewer left than workers
      {EveryInt, 4, 1, 1},   // the last chunk
      {1000, 4, 1000, 3},    // a full chunk below 1024
      {1000, 4, 3 * 64, 3},  // its taper point
      {1000, 4, 3 * 64 - 1, 2},
      {1000, 4, 1, 1},
      {EveryInt, 1, 1024 * 16, 1024},  // one worker
      {EveryInt, 1, 1024 * 16 - 1, 1023},
      {EveryInt, 1, 31, 1},
      {1, 1, 1, 1},                      // one index
      {3, 8, 3, 1},                      // fewer indices than workers
      {EveryInt, 4096, EveryInt, 1024},  // many workers
      {EveryInt, 4096, 1024 * 65536, 1024},
      {EveryInt, 4096, 1024 * 65536 - 1, 1023},
      {EveryInt, 4096, 65536 * 2 - 1, 1},
      {EveryInt, 4096, 1, 1},
      {1'000'000, 1024, 1'000'000, 15},
      {1'000'000, 1024, 16384 * 15 - 1, 14},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Describe(C.Count, C.Workers) + ", " + std::to_string(C.Left) + " left");
    EXPECT_EQ(C.Next, THandOut(C.Count, C.Workers).Next(C.Left));
  }
}

// Taken one after the other from a single cursor, the chunks cover the range
// exactly, none is empty or runs past the end, and none is larger than the one
// before: the loop's workers can neither lose an index nor call one twice.
TEST(HandOut, TheChunksCoverTheRangeExactlyAndNeverGrow) {
  struct TCase {
    std::uint64_t Count;
    unsigned Workers;
  };
  const TCase Cases[] = {{1, 1}, {3, 8}, {1000, 4}, {50'000'000, 15}, {EveryInt, 1}, {EveryInt, 4096}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Describe(C.Count, C.Workers));
    const THandOut HandOut(C.Count, C.Workers);
    std::uint64_t Taken = 0, Previous = HandOut.Chunk(), Wrong = 0;
    while (Taken < C.Count) {
      const std::uint64_t Left = C.Count - Taken;
      const std::uint64_t Chunk = HandOut.Next(Left);
      if (Chunk == 0 || Chunk > Left || Chunk > Previous) {
        ADD_FAILURE() << "a chunk of " << Chunk << " with " << Left << " left after one of " << Previous;
        if (++Wrong == 5 || Chunk == 0) break;
      }
      Taken += Chunk;
      Previous = Chunk;
    }
    EXPECT_EQ(C.Count, Taken);
    EXPECT_EQ(1u, Previous) << "the last chunk";
  }
}

// The chunks that Takers takers, taking one each in turn on one thread, draw
// from Count offsets in Shares shares, in the order they were drawn; it stops
// early once they have drawn more than Count offsets, which a hand-out that
// gives an offset twice would go on doing.
std::vector<TChunk> Drain(std::uint64_t Count, unsigned Shares, unsigned Takers) {
  TShares S(Count, Shares);
  std::vector<std::unique_ptr<TShares::TTaker>> All;
  for (unsigned T = 0; T < Takers; ++T) All.push_back(std::make_unique<TShares::TTaker>(S));
  std::vector<TChunk> Chunks;
  std::uint64_t Drawn = 0;
  for (unsigned Dry = 0; Dry < Takers && Drawn <= Count;) {
    Dry = 0;
    for (auto& T : All) {
      const TChunk C = T->Next();
      Drawn += C.Size;
      if (C.Size == 0)
        ++Dry;
      else
        Chunks.push_back(C);
    }
  }
  return Chunks;
}

// One taker alone: its own share from the front, then the back half of the
// largest share left, again and again, and a share of at most one chunk whole.
TEST(Shares, ATakerWorksItsShareFromTheFrontThenStealsBackHalves) {
  struct TCase {
    const char* Name;
    std::uint64_t Count;
    unsigned Shares;
    std::vector<std::uint64_t> Firsts;  // the chunks' first offsets, in order; chunks of 1
  };
  const TCase Cases[] = {
      {"two shares of 5: [7, 10) stolen, then [6, 7), then [5, 6) whole", 10, 2, {0, 1, 2, 3, 4, 7, 8, 9, 6, 5}},
      {"fewer offsets than shares: its own empty, the others' taken whole", 5, 8, {0, 1, 2, 3, 4}},
      {"one share", 3, 1, {0, 1, 2}},
      {"no shares counts as one", 3, 0, {0, 1, 2}},
      {"no offsets", 0, 4, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::uint64_t> Firsts;
    for (const TChunk& Chunk : Drain(C.Count, C.Shares, 1)) {
      EXPECT_EQ(1u, Chunk.Size) << "at " << Chunk.First;
      Firsts.push_back(Chunk.First);
    }
    EXPECT_EQ(C.Firsts, Firsts);
  }
}

// However many takers there are, fewer or more than the shares, their chunks
// tile the range exactly: every offset once, up to the top of every int (whose
// last offset, 2^32 - 1, is the largest a share can hold); none exceeds the full
// chunk, which is THandOut's.
TEST(Shares, TheChunksTileTheRangeExactlyForAnyNumberOfTakers) {
  struct TCase {
    std::uint64_t Count;
    unsigned Shares, Takers;
  };
  const TCase Cases[] = {
      {1, 1, 1},       {1, 15, 15},     {5, 8, 3},        {1000, 3, 5},  // takers beyond the shares: only steals
      {100'003, 7, 7}, {100'003, 7, 1}, {EveryInt, 1, 1}, {EveryInt, 3, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Describe(C.Count, C.Shares) + ", " + std::to_string(C.Takers) + " takers");
    const std::uint64_t Full = THandOut(C.Count, C.Shares).Chunk();
    EXPECT_EQ(Full, TShares(C.Count, C.Shares).Chunk());
    std::vector<TChunk> Chunks = Drain(C.Count, C.Shares, C.Takers);
    std::sort(Chunks.begin(), Chunks.end(), [](const TChunk& A, const TChunk& B) { return A.First < B.First; });
    std::uint64_t Next = 0, Wrong = 0;
    for (const TChunk& Chunk : Chunks) {
      if (Chunk.First != Next || Chunk.Size == 0 || Chunk.Size > Full) {
        ADD_FAILURE() << "a chunk of " << Chunk.Size << " at " << Chunk.First << " where " << Next << " was next";
        if (++Wrong == 5) break;
      }
      Next = Chunk.First + Chunk.Size;
    }
    EXPECT_EQ(C.Count, Next) << "the end of the last chunk";
  }
}

}  // namespace
