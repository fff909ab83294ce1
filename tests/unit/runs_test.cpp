// The two runs over the whole range, as the buttons start them.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "main_window/main_window.h"

namespace {

constexpr std::uint32_t PrimesUpToMaxNumber = 3001134;

// Checks Line against the run's literal and returns its time in milliseconds.
long long ExpectResultLine(const UnicodeString& Line, const char* Kind) {
  const std::regex Pattern(std::string("^") + Kind +
                           " For loop\\. Time \\(in milliseconds\\): (0|[1-9][0-9]*), Primes found: (0|[1-9][0-9]*)$");
  std::smatch Match;
  const std::string Text = Line.ToUtf8();
  EXPECT_TRUE(std::regex_match(Text, Match, Pattern)) << Text;
  if (Match.size() != 3) return -1;
  EXPECT_EQ(std::to_string(PrimesUpToMaxNumber), Match[2].str()) << Text;
  return std::stoll(Match[1].str());
}

TEST(Runs, SequentialRunAppendsOneLinePerRun) {
  TfrmMain Window(nullptr);
  Window.butForLoopClick(Window.butForLoop);
  ASSERT_EQ(1, Window.mmoResults->Lines->Count());
  const UnicodeString First = Window.mmoResults->Lines->Get(0);
  ExpectResultLine(First, "Sequential");
  EXPECT_EQ(0u, Window.PrimesFound) << "the sequential run counts in a local";

  Window.butForLoopClick(nullptr);
  ASSERT_EQ(2, Window.mmoResults->Lines->Count());
  EXPECT_EQ(First, Window.mmoResults->Lines->Get(0));
  ExpectResultLine(Window.mmoResults->Lines->Get(1), "Sequential");
}

TEST(Runs, ParallelRunsReportTheSameCountEachTime) {
  TfrmMain Window(nullptr);
  EXPECT_EQ(0u, Window.PrimesFound);
  Window.btnParallelForClick(Window.butParallelLoop);
  Window.butForLoopClick(Window.butForLoop);
  Window.btnParallelForClick(nullptr);
  ASSERT_EQ(3, Window.mmoResults->Lines->Count());
  ExpectResultLine(Window.mmoResults->Lines->Get(0), "Parallel");
  ExpectResultLine(Window.mmoResults->Lines->Get(1), "Sequential");
  ExpectResultLine(Window.mmoResults->Lines->Get(2), "Parallel");
  EXPECT_EQ(PrimesUpToMaxNumber, Window.PrimesFound);
}

TEST(Runs, ParallelIterationCountsOnlyPrimes) {
  TfrmMain Window(nullptr);
  for (int Index : {1, 2, 3, 4, 9, 25, 47, 49}) Window.ParallelIteration(nullptr, Index);
  EXPECT_EQ(3u, Window.PrimesFound);  // 2, 3 and 47
}

}  // namespace
