// The two runs over the whole range, as the buttons start them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "main_window/main_window.h"
#include "platform/rtl/stopwatch.h"
#include "platform/rtl/stopwatch_testing.h"
#include "tests/support/expected_counts.h"
#include "tests/support/probes.h"

namespace {

// Reads a bare decimal number at Text[At...]: digits only, no leading zero.
bool ReadNumber(const std::string& Text, std::size_t& At, std::string& Number) {
  const std::size_t Start = At;
  while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') ++At;
  Number = Text.substr(Start, At - Start);
  return !Number.empty() && (Number == "0" || Number[0] != '0');
}

// Checks Line against the run's literal and its count; Milliseconds receives its time.
void ExpectResultLine(const UnicodeString& Line, const std::string& Kind, std::int64_t& Milliseconds) {
  const std::string Text = Line.ToUtf8();
  const std::string Head = Kind + " For loop. Time (in milliseconds): ";
  const std::string Middle = ", Primes found: ";
  std::size_t At = Head.size();
  std::string Time, Count;
  ASSERT_EQ(Head, Text.substr(0, Head.size())) << Text;
  ASSERT_TRUE(ReadNumber(Text, At, Time)) << Text;
  ASSERT_EQ(Middle, Text.substr(At, Middle.size())) << Text;
  At += Middle.size();
  ASSERT_TRUE(ReadNumber(Text, At, Count)) << Text;
  EXPECT_EQ(At, Text.size()) << "trailing text: " << Text;
  EXPECT_EQ(std::to_string(PrimesUpToMaxNumber), Count) << Text;
  Milliseconds = std::stoll(Time);
}

// The runs' stopwatches read the process's CPU time instead of the wall clock:
// a clock that only work advances, the loop's work on whichever threads do it,
// and that no load on the machine stretches. Each reading also notes how many
// lines the log had at that moment.
class Runs : public ::testing::Test {
protected:
  struct TReading {
    std::uint64_t Count;
    int Lines;
  };

  void SetUp() override {
    FPrevious = StopwatchTesting::SetCounter({FCpu.Frequency, [this] {
                                                const std::uint64_t Now = FCpu.Read();
                                                Readings.push_back({Now, Window.mmoResults->Lines->Count()});
                                                return Now;
                                              }});
  }
  void TearDown() override { StopwatchTesting::SetCounter(std::move(FPrevious)); }

  // Calls a button's handler, checks its line (the kind, the count) and that the
  // time it reports is the loop's, whole, and not the line's formatting and append.
  void ExpectTimedRun(void (TfrmMain::*Handler)(TObject*), TObject* Sender, const std::string& Kind) {
    SCOPED_TRACE(Kind);
    Readings.clear();
    const int LinesBefore = Window.mmoResults->Lines->Count();
    const std::uint64_t Before = FCpu.Read();
    (Window.*Handler)(Sender);
    const std::uint64_t Work = FCpu.Read() - Before;
    ASSERT_EQ(LinesBefore + 1, Window.mmoResults->Lines->Count());
    std::int64_t Milliseconds = -1;
    ExpectResultLine(Window.mmoResults->Lines->Get(LinesBefore), Kind, Milliseconds);

    ASSERT_GE(Readings.size(), 2u) << "the run did not start and stop a stopwatch";
    for (const TReading& R : Readings)
      EXPECT_EQ(LinesBefore, R.Lines) << "the stopwatch was still running when the line was appended";
    const std::uint64_t Timed = Readings.back().Count - Readings.front().Count;
    EXPECT_EQ(TStopwatch::TicksToMilliseconds(Timed, FCpu.Frequency), Milliseconds)
        << "the line does not report the time from the stopwatch's start to its stop";
    // The loop is nearly all of the handler's work; anything else is microseconds.
    EXPECT_GE(Timed * 2, Work) << "the timed part holds less than half of the handler's work: "
                               << TStopwatch::TicksToMilliseconds(Timed, FCpu.Frequency) << " of "
                               << TStopwatch::TicksToMilliseconds(Work, FCpu.Frequency) << " ms";
  }

  TfrmMain Window{nullptr};
  std::vector<TReading> Readings;

private:
  const StopwatchTesting::TCounter FCpu = ProcessCpuTime();
  StopwatchTesting::TCounter FPrevious;
};

// Each run appends one line below the earlier ones, which stay as they were, and
// times its whole loop; a parallel run counts from 0 each time, so a second one
// reports the same.
TEST_F(Runs, EachRunAppendsALineThatTimesItsWholeLoopAndAllReportTheSameCount) {
  EXPECT_EQ(0u, Window.PrimesFound);
  ExpectTimedRun(&TfrmMain::butForLoopClick, Window.butForLoop, "Sequential");
  ASSERT_EQ(1, Window.mmoResults->Lines->Count());
  const UnicodeString First = Window.mmoResults->Lines->Get(0);
  EXPECT_EQ(0u, Window.PrimesFound) << "the sequential run counts in a local";

  ExpectTimedRun(&TfrmMain::btnParallelForClick, Window.butParallelLoop, "Parallel");
  ExpectTimedRun(&TfrmMain::btnParallelForClick, nullptr, "Parallel");
  ASSERT_EQ(3, Window.mmoResults->Lines->Count());
  EXPECT_EQ(First, Window.mmoResults->Lines->Get(0));
  EXPECT_EQ(PrimesUpToMaxNumber, Window.PrimesFound);
}

}  // namespace
