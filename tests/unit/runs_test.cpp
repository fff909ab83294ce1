// The two runs over the whole range, as the buttons start them.
#include <gtest/gtest.h>

#include <string>

#include "main_window/main_window.h"

namespace {

constexpr std::uint32_t PrimesUpToMaxNumber = 3001134;

// Reads a bare decimal number at Text[At...]: digits only, no leading zero.
bool ReadNumber(const std::string& Text, std::size_t& At, std::string& Number) {
  const std::size_t Start = At;
  while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') ++At;
  Number = Text.substr(Start, At - Start);
  return !Number.empty() && (Number == "0" || Number[0] != '0');
}

// Checks Line against the run's literal and its count.
void ExpectResultLine(const UnicodeString& Line, const std::string& Kind) {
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
}

// Each run appends one line below the earlier ones, which stay as they were;
// a parallel run counts from 0 each time, so a second one reports the same.
TEST(Runs, EachRunAppendsItsLineAndAllReportTheSameCount) {
  TfrmMain Window(nullptr);
  EXPECT_EQ(0u, Window.PrimesFound);
  Window.butForLoopClick(Window.butForLoop);
  ASSERT_EQ(1, Window.mmoResults->Lines->Count());
  const UnicodeString First = Window.mmoResults->Lines->Get(0);
  ExpectResultLine(First, "Sequential");
  EXPECT_EQ(0u, Window.PrimesFound) << "the sequential run counts in a local";

  Window.btnParallelForClick(Window.butParallelLoop);
  Window.btnParallelForClick(nullptr);
  ASSERT_EQ(3, Window.mmoResults->Lines->Count());
  EXPECT_EQ(First, Window.mmoResults->Lines->Get(0));
  ExpectResultLine(Window.mmoResults->Lines->Get(1), "Parallel");
  ExpectResultLine(Window.mmoResults->Lines->Get(2), "Parallel");
  EXPECT_EQ(PrimesUpToMaxNumber, Window.PrimesFound);
}

}  // namespace
