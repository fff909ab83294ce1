// The main window as a user meets it: driven with native input through the
// backend's native access, read back from the native widgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "main_window/main_window.h"
#include "platform/gui/application.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/thread_pool.h"
#include "platform/rtl/thread_pool_testing.h"
#include "tests/gui/wait.h"
#include "tests/native_access/native_access.h"
#include "tests/support/expected_counts.h"

namespace {

bool StartsWith(const UnicodeString& S, const char16_t* Prefix) { return S.Data().rfind(Prefix, 0) == 0; }
bool EndsWith(const UnicodeString& S, const std::u16string& Suffix) {
  return S.Length() >= Suffix.size() && S.Data().compare(S.Length() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // As the program's start sets it.
    Application->MainFormOnTaskBar = true;
    ShowNewWindow();
  }
  void ShowNewWindow() {
    Window = new TfrmMain(Application);
    Window->Show();
    ASSERT_TRUE(Native.WaitUntil([&] { return Native.Focused(*Window) != nullptr; }, WaitMs))
        << "the window never took the keyboard focus";
  }
  void TearDown() override {
    delete Window;
    Native.ProcessEvents();
    EXPECT_TRUE(Native.TakeBoxesSeen().empty()) << "a box the test did not take";
  }

  // Replaces the buttons' handlers with counters, so that keys and clicks can be
  // checked without a full run each.
  void CountClicks() {
    Window->butForLoop->OnClick = TNotifyEvent::Of<&WindowTest::ForClicked>(this);
    Window->butParallelLoop->OnClick = TNotifyEvent::Of<&WindowTest::ParallelClicked>(this);
  }
  void ForClicked(TObject* Sender) {
    EXPECT_EQ(Window->butForLoop, Sender);
    ++ForClicks;
  }
  void ParallelClicked(TObject* Sender) {
    EXPECT_EQ(Window->butParallelLoop, Sender);
    ++ParallelClicks;
  }

  void Focus(TWinControl& Control) {
    Window->SetActiveControl(&Control);
    ASSERT_TRUE(Native.WaitUntil([&] { return Native.Focused(*Window) == &Control; }, WaitMs));
  }
  int LineCount() const { return Window->mmoResults->Lines->Count(); }
  void ExpectResultLine(int Index, const char16_t* Kind) {
    const UnicodeString Line = Window->mmoResults->Lines->Get(Index);
    EXPECT_TRUE(StartsWith(Line, Kind)) << Line.ToUtf8();
    EXPECT_TRUE(
        EndsWith(Line, u", Primes found: " + UnicodeString::FromUtf8(std::to_string(PrimesUpToMaxNumber)).Data()))
        << Line.ToUtf8();
  }

  TNativeAccess& Native = TNativeAccess::Get();
  TfrmMain* Window = nullptr;
  int ForClicks = 0, ParallelClicks = 0;
};

TEST_F(WindowTest, StartsAsDescribed) {
  EXPECT_EQ(UnicodeString(u"Morvane"), Native.Caption(*Window));
  EXPECT_TRUE(Native.IsShown(*Window));
  EXPECT_EQ((TRect{0, 0, 635, 299}), Native.ClientRect(*Window));
  EXPECT_TRUE(Native.IsOwnTaskbarWindow(*Window));
  EXPECT_EQ((TNativeAccess::TFrameSeen{true, true, true, true}), Native.Frame(*Window))
      << "a sizeable frame with the system menu and minimise and maximise buttons";

  ASSERT_EQ(3, Window->ControlCount());
  EXPECT_EQ(Window->butForLoop, Window->Controls(0));
  EXPECT_EQ(Window->butParallelLoop, Window->Controls(1));
  EXPECT_EQ(Window->mmoResults, Window->Controls(2));
  EXPECT_EQ((TRect{0, 274, 635, 25}), Native.Bounds(*Window->butForLoop));
  EXPECT_EQ((TRect{0, 249, 635, 25}), Native.Bounds(*Window->butParallelLoop));
  EXPECT_EQ((TRect{0, 0, 635, 250}), Native.Bounds(*Window->mmoResults));
  for (TControl* C : {static_cast<TControl*>(Window->butForLoop), static_cast<TControl*>(Window->butParallelLoop),
                      static_cast<TControl*>(Window->mmoResults)}) {
    EXPECT_TRUE(Native.IsShown(*C));
    EXPECT_EQ(11, Native.FontPixelHeight(*C)) << "the window's font, 11 pixels high";
  }
  EXPECT_EQ(UnicodeString(u"&For Loop"), Native.Text(*Window->butForLoop));
  EXPECT_EQ(UnicodeString(u"&Parallel Loop"), Native.Text(*Window->butParallelLoop));

  EXPECT_EQ(Window->butForLoop, Native.Focused(*Window));
  EXPECT_EQ(UnicodeString(), Native.Text(*Window->mmoResults));
  EXPECT_EQ(0, LineCount());
  EXPECT_EQ(0u, Window->PrimesFound);
}

// The client size changed both ways: the user dragging the frame, and the
// program's own SetClientSize, which must move the native window too.
TEST_F(WindowTest, LayoutFollowsTheClientSize) {
  struct TSize {
    int Width, Height;
    bool Exact;  // a size every system gives as asked
  };
  const TSize Sizes[] = {{800, 500, true}, {635, 299, true}, {400, 120, false},
                         {300, 60, false}, {160, 30, false}, {1, 1, false}};
  for (const bool ByProgram : {false, true}) {
    for (const TSize& Size : Sizes) {
      if (ByProgram) {
        Window->SetClientSize(Size.Width, Size.Height);
        Native.ProcessEvents();
      } else {
        Native.ResizeClient(*Window, Size.Width, Size.Height);
      }
      // The system may keep a window larger than asked (a minimum frame size): the
      // layout must fit the client area the window actually has.
      const TRect Client = Native.ClientRect(*Window);
      SCOPED_TRACE(std::string(ByProgram ? "set by the program to " : "dragged to ") + std::to_string(Client.Width) +
                   " x " + std::to_string(Client.Height));
      if (Size.Exact) {
        EXPECT_EQ((TRect{0, 0, Size.Width, Size.Height}), Client);
      }
      EXPECT_EQ(Client.Width, Window->ClientWidth());
      EXPECT_EQ(Client.Height, Window->ClientHeight());
      const int W = Client.Width, H = Client.Height;
      const std::pair<TControl*, TRect> Expected[] = {
          {Window->butForLoop, {0, H - 25, W, 25}},
          {Window->butParallelLoop, {0, H - 50, W, 25}},
          {Window->mmoResults, {0, 0, W, std::max(0, H - 49)}},
      };
      for (const auto& [Control, Bounds] : Expected) {
        EXPECT_EQ(Bounds, Native.Bounds(*Control)) << Control->Name.ToUtf8();
        EXPECT_EQ(Bounds, Control->BoundsRect()) << Control->Name.ToUtf8() << ": the core's bounds";
      }
    }
  }
}

TEST_F(WindowTest, KeysActAsOnADialog) {
  CountClicks();
  TWinControl* const For = Window->butForLoop;
  TWinControl* const Parallel = Window->butParallelLoop;
  TWinControl* const Memo = Window->mmoResults;
  struct TCase {
    TWinControl* From;
    std::uint16_t Key;
    TShiftState Shift;
    int For, Parallel;      // clicks expected
    const char16_t* Typed;  // the log's text afterwards
    TWinControl* FocusAfter;
  };
  const TCase Cases[] = {
      {For, 'F', {ssAlt}, 1, 0, u"", For},
      {For, 'P', {ssAlt}, 0, 1, u"", For},
      {For, 'F', {}, 1, 0, u"", For},
      {For, 'P', {}, 0, 1, u"", For},
      {For, 'X', {}, 0, 0, u"", For},
      {For, 'X', {ssAlt}, 0, 0, u"", For},
      {For, vkReturn, {}, 1, 0, u"", For},
      {For, vkSpace, {}, 1, 0, u"", For},
      {For, vkTab, {}, 0, 0, u"", Parallel},
      {For, vkTab, {ssShift}, 0, 0, u"", Memo},
      {Parallel, 'F', {ssAlt}, 1, 0, u"", Parallel},
      {Parallel, 'P', {}, 0, 1, u"", Parallel},
      {Parallel, 'F', {}, 1, 0, u"", Parallel},
      {Parallel, vkReturn, {}, 0, 1, u"", Parallel},
      {Parallel, vkSpace, {}, 0, 1, u"", Parallel},
      {Parallel, vkTab, {}, 0, 0, u"", Memo},
      {Parallel, vkTab, {ssShift}, 0, 0, u"", For},
      {Memo, 'F', {ssAlt}, 1, 0, u"", Memo},
      {Memo, 'P', {ssAlt}, 0, 1, u"", Memo},
      {Memo, 'F', {}, 0, 0, u"f", Memo},
      {Memo, 'F', {ssShift}, 0, 0, u"F", Memo},
      {Memo, 'P', {ssShift}, 0, 0, u"P", Memo},
      {Memo, vkTab, {}, 0, 0, u"", For},
      {Memo, vkTab, {ssShift}, 0, 0, u"", Parallel},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE("from " + C.From->Name.ToUtf8() + ", key " + std::to_string(C.Key) +
                 (C.Shift.Contains(ssAlt) ? " with Alt" : "") + (C.Shift.Contains(ssShift) ? " with Shift" : ""));
    Window->mmoResults->Lines->Clear();
    ForClicks = ParallelClicks = 0;
    Focus(*C.From);
    Native.PressKey(C.Key, C.Shift);
    Native.WaitUntil(
        [&] { return ForClicks + ParallelClicks >= C.For + C.Parallel && Native.Focused(*Window) == C.FocusAfter; },
        C.For + C.Parallel > 0 || C.FocusAfter != C.From ? WaitMs : 200);
    Native.ProcessEvents();
    EXPECT_EQ(C.For, ForClicks);
    EXPECT_EQ(C.Parallel, ParallelClicks);
    EXPECT_EQ(UnicodeString(C.Typed), Native.Text(*Window->mmoResults)) << "a tab or a letter reached the log";
    EXPECT_EQ(C.FocusAfter, Native.Focused(*Window));
    EXPECT_EQ(C.FocusAfter, Window->ActiveControl()) << "the form's active control is not the focused one";
  }
}

TEST_F(WindowTest, TabAndShiftTabShowWhereTheFocusIs) {
  for (const bool Backward : {false, true}) {
    SCOPED_TRACE(Backward ? "Shift+Tab" : "Tab");
    // Each from a new window, whose focus the program set.
    delete Window;
    ShowNewWindow();
    Native.PressKey(vkTab, Backward ? TShiftState{ssShift} : TShiftState{});
    TWinControl* const Expected = Backward ? static_cast<TWinControl*>(Window->mmoResults) : Window->butParallelLoop;
    ASSERT_TRUE(Native.WaitUntil([&] { return Native.Focused(*Window) == Expected; }, WaitMs));
    EXPECT_TRUE(Native.ShowsFocusCue(*Window)) << "a keyboard user cannot see which control has the focus";
  }
}

TEST_F(WindowTest, EnterInTheLogStartsANewLine) {
  CountClicks();
  Focus(*Window->mmoResults);
  Native.TypeText(u"ab");
  Native.PressKey(vkReturn, {});
  Native.TypeText(u"c");
  Native.ProcessEvents();
  EXPECT_EQ(UnicodeString(u"ab\r\nc"), Native.Text(*Window->mmoResults));
  EXPECT_EQ(2, LineCount());
  EXPECT_EQ(0, ForClicks + ParallelClicks);
}

TEST_F(WindowTest, AnAppendKeepsTheUsersSelectionUnlessTheCaretWasAtTheEnd) {
  constexpr int End = -1;  // the end of the text before the append
  struct TCase {
    const char* Name;
    int Start, Stop;                  // the selection made before the append
    int ExpectedStart, ExpectedStop;  // End: the end of the text after it
  };
  // The log holds "one\r\ntwo" before each append.
  const TCase Cases[] = {
      {"a selection in the text", 5, 7, 5, 7},
      {"the caret in the text", 2, 2, 2, 2},
      {"a selection that reaches the end is not extended", 0, End, 0, 8},
      {"the caret at the end follows the new line", End, End, End, End},
  };
  TMemo& Memo = *Window->mmoResults;
  Focus(Memo);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Memo.Lines->Clear();
    Memo.Lines->Add(u"one");
    Memo.Lines->Add(u"two");
    const auto Before = static_cast<int>(Native.Text(Memo).Length());
    Native.Select(Memo, C.Start == End ? Before : C.Start, C.Stop == End ? Before : C.Stop);
    Memo.Lines->Add(u"three");
    const auto After = static_cast<int>(Native.Text(Memo).Length());
    EXPECT_EQ(UnicodeString(u"one\r\ntwo\r\nthree"), Native.Text(Memo));
    const std::pair<int, int> Expected{C.ExpectedStart == End ? After : C.ExpectedStart,
                                       C.ExpectedStop == End ? After : C.ExpectedStop};
    EXPECT_EQ(Expected, Native.Selection(Memo));
  }
}

// A log some views long, in a small window where each run's line takes more
// than one row. The view follows an append when the end was in view before it
// (its last row drawn whole), wherever the caret; else it stays. The end in
// view stays in view as the window is resized, maximised and restored, so
// that the append then follows too. The caret and selection stay where the
// user left them, or follow the new line from the end (as above). Each window
// height of a row's span, so that the view is a whole number of rows high, and
// a pixel more or less.
TEST_F(WindowTest, AnAppendBringsTheNewLineIntoViewWhenTheEndWasInView) {
  enum TPlace { AtEnd, HigherUp, SelectionHigherUp, AtStart };
  // What the user does to the window after placing the view, before the append.
  enum TStep { Wider, Narrower, Taller, Shorter, Maximise, Restore };
  struct TCase {
    const char* Name;
    TPlace Place;     // where the user puts the caret or selection
    bool FinalBreak;  // the log's text ends with a line break: an empty last row
    int Notches;      // then turns the wheel: > 0 towards the start
    int Arrows;       // then clicks the scroll bar's arrows: > 0 towards the start
    bool CtrlEnd;     // then presses Ctrl+End
    bool EndInView;   // the view's bottom at the log's end before the append
    std::vector<TStep> Steps;
  };
  const TCase Cases[] = {
      {"the caret at the end", AtEnd, false, 0, 0, false, true, {}},
      {"the caret higher up", HigherUp, false, 0, 0, false, true, {}},
      {"a selection higher up", SelectionHigherUp, false, 0, 0, false, true, {}},
      {"the caret out of view above, the view wheeled back to the end", AtStart, false, -100, 0, false, true, {}},
      {"wheeled away from the end, the caret there", AtEnd, false, 2, 0, false, false, {}},
      {"wheeled away from a selection", SelectionHigherUp, false, 1, 0, false, false, {}},
      {"wheeled to the start, the caret there", AtStart, false, 100, 0, false, false, {}},
      {"wheeled up a notch, then Ctrl+End", AtEnd, false, 1, 0, true, true, {}},
      {"wheeled to the start, then Ctrl+End", AtStart, false, 100, 0, true, true, {}},
      {"scrolled up two rows", AtEnd, false, 0, 2, false, false, {}},
      // The empty row after the break is the last row: the break's own row in
      // view does not put the end in view.
      {"a final break, its empty row just below the view", AtStart, true, -100, 0, false, false, {}},
      {"a final break, its empty row in view", AtStart, true, -100, 0, false, true, {}},
      {"the caret at the end, maximised and restored", AtEnd, false, 0, 0, false, true, {Maximise, Restore}},
      {"the caret higher up, maximised and restored", HigherUp, false, 0, 0, false, true, {Maximise, Restore}},
      {"the caret at the end, maximised", AtEnd, false, 0, 0, false, true, {Maximise}},
      {"the caret at the end, made wider and narrower again", AtEnd, false, 0, 0, false, true, {Wider, Narrower}},
      {"the caret at the end, made taller and shorter again", AtEnd, false, 0, 0, false, true, {Taller, Shorter}},
      {"the caret out of view above, made shorter", AtStart, false, -100, 0, false, true, {Shorter}},
      {"a final break in view, maximised and restored", AtStart, true, -100, 0, false, true, {Maximise, Restore}},
  };
  TMemo& Log = *Window->mmoResults;
  const auto RunLine = [](int Run) {
    UnicodeString Line;
    Line.sprintf(u"Parallel For loop. Time (in milliseconds): %d, Primes found: %u", 800 + Run, PrimesUpToMaxNumber);
    return Line;
  };
  // Where a line starts in the text, "\r\n" breaks counting two.
  const auto StartOf = [&Log](int Line) {
    int Position = 0;
    for (int I = 0; I < Line; ++I) Position += static_cast<int>(Log.Lines->Get(I).Length()) + 2;
    return Position;
  };
  // More heights than any row of the log's font is high.
  constexpr int Lowest = 160, Heights = 20, Width = 300;
  for (int Height = Lowest; Height < Lowest + Heights; ++Height)
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + ", the window's client area 300 x " + std::to_string(Height));
      Native.ResizeClient(*Window, Width, Height);
      Focus(Log);
      Log.Lines->Clear();
      Native.Select(Log, 0, 0);
      constexpr int Runs = 12;
      for (int Run = 0; Run < Runs; ++Run) Log.Lines->Add(RunLine(Run));
      Native.ProcessEvents();
      const TNativeAccess::TLinesInView Full = Native.LinesInView(Log);
      ASSERT_EQ(Runs - 1, Full.Bottom) << "the caret at the end did not take the view along";
      ASSERT_GT(Full.Top, 1) << "the log is not taller than the view";
      ASSERT_GT(Full.Bottom, Full.Top) << "the view shows no two lines";
      // An empty string added ends the text with a break and adds no line.
      if (C.FinalBreak) Log.Lines->Add(UnicodeString());

      const int Length = static_cast<int>(Native.Text(Log).Length());
      switch (C.Place) {
        case AtEnd:
          Native.Select(Log, Length, Length);
          break;
        // In the view's top line, at its end, which is in view: the rows of the
        // new line scrolled in take it out of view.
        case HigherUp:
          Native.Select(Log, StartOf(Full.Top + 1) - 2, StartOf(Full.Top + 1) - 2);
          break;
        case SelectionHigherUp:
          Native.Select(Log, StartOf(Full.Top + 1) - 12, StartOf(Full.Top + 1) - 2);
          break;
        case AtStart:
          Native.Select(Log, 0, 0);
          break;
      }
      if (C.Notches != 0) Native.TurnWheel(Log, C.Notches);
      if (C.Arrows != 0) Native.ClickScrollArrow(Log, C.Arrows);
      // Up a row at a time until the empty row is just out of view, the break's row still in it.
      if (C.FinalBreak && !C.EndInView)
        for (int Row = 0; Row < 10 && Native.LinesInView(Log).Bottom == Runs; ++Row) Native.ClickScrollArrow(Log, 1);
      if (C.CtrlEnd) Native.PressKey(vkEnd, {ssCtrl});
      Native.ProcessEvents();
      const TNativeAccess::TLinesInView Before = Native.LinesInView(Log);
      const std::pair<int, int> Selected = Native.Selection(Log);
      if (C.FinalBreak) {
        // The empty row below the last line is the end, a line of its own in view.
        ASSERT_EQ(C.EndInView ? Runs : Runs - 1, Before.Bottom) << "the view's bottom before the append";
      } else {
        ASSERT_EQ(C.EndInView, Before.Bottom == Runs - 1)
            << "the view's bottom before the append: line " << Before.Bottom;
      }

      bool Maximised = false;
      for (const TStep Step : C.Steps) {
        const TRect Client = Native.ClientRect(*Window);
        switch (Step) {
          case Wider:
            Native.ResizeClient(*Window, Client.Width + 200, Client.Height);
            break;
          case Narrower:
            Native.ResizeClient(*Window, Client.Width - 200, Client.Height);
            break;
          case Taller:
            Native.ResizeClient(*Window, Client.Width, Client.Height + 37);
            break;
          case Shorter:
            Native.ResizeClient(*Window, Client.Width, Client.Height - 37);
            break;
          case Maximise:
            Native.Maximize(*Window);
            Maximised = true;
            break;
          case Restore:
            Native.Restore(*Window);
            Maximised = false;
            break;
        }
        const TNativeAccess::TLinesInView Now = Native.LinesInView(Log);
        EXPECT_EQ(C.FinalBreak ? Runs : Runs - 1, Now.Bottom)
            << "the end left the view after step " << Step << ": the view shows " << testing::PrintToString(Now);
      }
      if (!C.Steps.empty() && C.Steps.back() == Restore) {
        ASSERT_EQ((TRect{0, 0, Width, Height}), Native.ClientRect(*Window)) << "the window is not back";
      }

      Log.Lines->Add(RunLine(Runs));
      Native.ProcessEvents();
      const TNativeAccess::TLinesInView After = Native.LinesInView(Log);
      if (C.EndInView) {
        EXPECT_EQ(Runs, After.Bottom) << "the new line is not in view: the view shows "
                                      << testing::PrintToString(After);
      } else {
        EXPECT_EQ(Before, After) << "the view moved";
      }
      const int NewLength = static_cast<int>(Native.Text(Log).Length());
      EXPECT_EQ(C.Place == AtEnd || C.CtrlEnd ? std::make_pair(NewLength, NewLength) : Selected, Native.Selection(Log));
      if (Maximised) Native.Restore(*Window);
    }
}

// A handler that appends its line as a run does, through the log's Lines,
// without the run's seconds of counting.
class TLineAppender : public TObject {
public:
  explicit TLineAppender(TMemo& Log) : FLog(Log) {}
  void Parallel(TObject*) { FLog.Lines->Add(u"Parallel For loop. Time (in milliseconds): 812, Primes found: 3001134"); }
  void Sequential(TObject*) {
    FLog.Lines->Add(u"Sequential For loop. Time (in milliseconds): 9907, Primes found: 3001134");
  }

private:
  TMemo& FLog;
};

TEST_F(WindowTest, RunsAppendTheirLinesAfterWhatTheUserTyped) {
  TLineAppender Appender(*Window->mmoResults);
  Window->butParallelLoop->OnClick = TNotifyEvent::Of<&TLineAppender::Parallel>(&Appender);
  Window->butForLoop->OnClick = TNotifyEvent::Of<&TLineAppender::Sequential>(&Appender);
  const UnicodeString Typed(u"Zürich – 漢字 😀 notes");
  Focus(*Window->mmoResults);
  Native.TypeText(Typed);
  Native.ProcessEvents();
  ASSERT_EQ(Typed, Native.Text(*Window->mmoResults));

  Native.Click(*Window->butParallelLoop);
  ASSERT_TRUE(Native.WaitUntil([&] { return LineCount() == 2; }, WaitMs));
  Native.Click(*Window->butForLoop);
  ASSERT_TRUE(Native.WaitUntil([&] { return LineCount() == 3; }, WaitMs));

  EXPECT_EQ(Typed, Window->mmoResults->Lines->Get(0));
  ExpectResultLine(1, u"Parallel For loop. Time (in milliseconds): ");
  ExpectResultLine(2, u"Sequential For loop. Time (in milliseconds): ");
  // What the user sees is what Lines reports.
  const UnicodeString Shown = Native.Text(*Window->mmoResults);
  EXPECT_EQ(Window->mmoResults->Lines->Get(0) + u"\r\n" + Window->mmoResults->Lines->Get(1) + u"\r\n" +
                Window->mmoResults->Lines->Get(2),
            Shown);
}

// Every way the log offers to undo or redo, each tried three times in a row;
// Check runs after each.
void UndoAndRedoEveryWay(TNativeAccess& Native, TMemo& Log, const std::function<void(const char*)>& Check) {
  const std::pair<const char*, std::function<void()>> Ways[] = {
      {"Ctrl+Z", [&] { Native.PressKey('Z', {ssCtrl}); }},
      {"the menu's Undo", [&] { Native.ChooseFromContextMenu(Log, TNativeAccess::ecUndo); }},
      {"Ctrl+Shift+Z",
       [&] {
         Native.PressKey('Z', {ssCtrl, ssShift});
       }},
      {"Ctrl+Y", [&] { Native.PressKey('Y', {ssCtrl}); }},
      {"the menu's Redo", [&] { Native.ChooseFromContextMenu(Log, TNativeAccess::ecRedo); }},
  };
  for (const auto& [Name, Act] : Ways) {
    for (int Round = 0; Round < 3; ++Round) Act();
    Native.ProcessEvents();
    Check(Name);
  }
}

// Under Wine this passes even without the Win32 memo's EM_EMPTYUNDOBUFFER after
// an append (platform/gui/win32/memo.cpp): Wine's edit box empties its undo
// buffer by itself on an EM_REPLACESEL that cannot be undone. The edit box's
// documentation does not promise that, so the memo empties the buffer itself,
// and this test cannot tell whether it does; on Qt it can.
TEST_F(WindowTest, NoUndoOrRedoTakesAnAppendedLineAway) {
  TMemo& Log = *Window->mmoResults;
  const UnicodeString First(u"Sequential For loop. Time (in milliseconds): 9907, Primes found: 3001134");
  const UnicodeString Second(u"Parallel For loop. Time (in milliseconds): 812, Primes found: 3001134");
  Focus(Log);
  {
    SCOPED_TRACE("appends only");
    Log.Lines->Add(First);
    Log.Lines->Add(Second);
    Native.ProcessEvents();
    EXPECT_FALSE(Native.ChooseFromContextMenu(Log, TNativeAccess::ecUndo)) << "the menu offers to undo an append";
    UndoAndRedoEveryWay(Native, Log, [&](const char* Way) {
      EXPECT_EQ(First + u"\r\n" + Second, Native.Text(Log)) << "after " << Way;
      EXPECT_EQ(2, Log.Lines->Count()) << "after " << Way;
    });
  }
  {
    SCOPED_TRACE("the user's typing before and after an append");
    Log.Lines->Clear();
    Native.TypeText(u"mine");
    Log.Lines->Add(First);
    Native.PressKey(vkReturn, {});
    Native.TypeText(u"more");
    Log.Lines->Add(Second);
    Native.TypeText(u"!");
    Native.ProcessEvents();
    ASSERT_EQ(u"mine\r\n" + First + u"\r\nmore\r\n" + Second + u"!", Native.Text(Log));
    // The typing after the last append may be undone and redone; the lines
    // stay, and the lines the program counts are those the user sees.
    UndoAndRedoEveryWay(Native, Log, [&](const char* Way) {
      const UnicodeString Text = Native.Text(Log);
      EXPECT_TRUE(Text == u"mine\r\n" + First + u"\r\nmore\r\n" + Second + u"!" ||
                  Text == u"mine\r\n" + First + u"\r\nmore\r\n" + Second)
          << "after " << Way << ": " << Text.ToUtf8();
      ASSERT_EQ(4, Log.Lines->Count()) << "after " << Way;
      EXPECT_EQ(First, Log.Lines->Get(1)) << "after " << Way;
      EXPECT_EQ(Second.Data(), Log.Lines->Get(3).Data().substr(0, Second.Length())) << "after " << Way;
    });
  }
}

// Records the cursor its handler runs under, and raises if told to.
class TCursorProbe : public TObject {
public:
  explicit TCursorProbe(TNativeAccess& Native, TCustomForm& Form) : FNative(Native), FForm(Form) {}
  void Clicked(TObject*) {
    ++Calls;
    BusyInHandler = FNative.ShowsBusyCursor(FForm);
    if (Inner) {
      Inner->Click();
      BusyAfterInner = FNative.ShowsBusyCursor(FForm);
    }
    if (Raise) throw Exception(u"the run failed");
  }
  void InnerClicked(TObject*) { BusyInInner = FNative.ShowsBusyCursor(FForm); }
  void Reset(bool ToRaise, TControl* ToClick) {
    Calls = 0;
    Raise = ToRaise;
    Inner = ToClick;
    BusyInHandler = BusyInInner = BusyAfterInner = false;
  }
  int Calls = 0;
  bool Raise = false, BusyInHandler = false, BusyInInner = false, BusyAfterInner = false;
  TControl* Inner = nullptr;

private:
  TNativeAccess& FNative;
  TCustomForm& FForm;
};

TEST_F(WindowTest, AHandlerRunsUnderTheBusyCursor) {
  enum TWay { Mouse, AltKey, Enter };
  const struct TCase {
    const char* Name;
    TWay Way;
    bool Raise;
  } Cases[] = {
      {"clicked", Mouse, false},         {"Alt+F", AltKey, false},         {"Enter", Enter, false},
      {"clicked, raising", Mouse, true}, {"Alt+F, raising", AltKey, true},
  };
  TCursorProbe Probe(Native, *Window);
  Window->butForLoop->OnClick = TNotifyEvent::Of<&TCursorProbe::Clicked>(&Probe);
  EXPECT_FALSE(Native.ShowsBusyCursor(*Window)) << "busy before any run";
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Probe.Reset(C.Raise, nullptr);
    Focus(*Window->butForLoop);
    if (C.Way == Mouse) Native.Click(*Window->butForLoop);
    if (C.Way == AltKey) Native.PressKey('F', {ssAlt});
    if (C.Way == Enter) Native.PressKey(vkReturn, {});
    ASSERT_TRUE(Native.WaitUntil([&] { return Probe.Calls == 1; }, WaitMs));
    Native.ProcessEvents();
    EXPECT_TRUE(Probe.BusyInHandler) << "no busy cursor while the handler ran";
    EXPECT_FALSE(Native.ShowsBusyCursor(*Window)) << "still busy after the handler";
    const auto Boxes = Native.TakeBoxesSeen();
    ASSERT_EQ(C.Raise ? 1u : 0u, Boxes.size());
    if (C.Raise) {
      EXPECT_FALSE(Boxes[0].BusyCursor) << "the error box came under the busy cursor";
    }
  }
  {
    SCOPED_TRACE("a handler that clicks another control");
    Probe.Reset(false, Window->butParallelLoop);
    Window->butParallelLoop->OnClick = TNotifyEvent::Of<&TCursorProbe::InnerClicked>(&Probe);
    Native.Click(*Window->butForLoop);
    ASSERT_TRUE(Native.WaitUntil([&] { return Probe.Calls == 1; }, WaitMs));
    EXPECT_TRUE(Probe.BusyInInner);
    EXPECT_TRUE(Probe.BusyAfterInner) << "the inner handler's end took the busy cursor away";
    EXPECT_FALSE(Native.ShowsBusyCursor(*Window));
  }
}

// Clicks queued while a handler runs wait for it: no run starts inside another.
class TBusyHandler : public TObject {
public:
  void Clicked(TObject*) {
    ++Depth;
    MaxDepth = std::max(MaxDepth, Depth);
    // Blocks the GUI thread as a run does, handling no messages meanwhile.
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < Until) {
    }
    ++Calls;
    --Depth;
  }
  int Depth = 0, MaxDepth = 0, Calls = 0;
};

TEST_F(WindowTest, ClicksDuringARunDoNotStartAnOverlappingRun) {
  TBusyHandler Busy;
  Window->butForLoop->OnClick = TNotifyEvent::Of<&TBusyHandler::Clicked>(&Busy);
  Window->butParallelLoop->OnClick = TNotifyEvent::Of<&TBusyHandler::Clicked>(&Busy);
  Native.PostClick(*Window->butForLoop);
  Native.PostClick(*Window->butParallelLoop);
  Native.PostClick(*Window->butForLoop);
  ASSERT_TRUE(Native.WaitUntil([&] { return Busy.Calls == 3; }, WaitMs));
  EXPECT_EQ(1, Busy.MaxDepth);
}

class TFailingHandler : public TObject {
public:
  void Clicked(TObject*) {
    ++Calls;
    Raise();
  }
  std::function<void()> Raise;
  int Calls = 0;
};

// What a handler raises and what the user is shown: an Exception's message, a
// standard exception's what(), out of memory in words; nothing for an abort, and
// no text for a value that is no exception. Each time one box, and the window goes on.
TEST_F(WindowTest, AHandlerThatRaisesShowsOneBoxAndTheWindowGoesOn) {
  const struct TCase {
    const char* Name;
    std::function<void()> Raise;
    bool Box;
    const char16_t* Text;
  } Cases[] = {
      {"an Exception", [] { throw Exception(u"Out of memory while formatting – ünïcode"); }, true,
       u"Out of memory while formatting – ünïcode"},
      {"an abort", [] { throw EAbort(); }, false, u""},
      {"a standard exception", [] { throw std::runtime_error("the log is full – ünïcode"); }, true,
       u"the log is full – ünïcode"},
      {"out of memory", [] { throw std::bad_alloc(); }, true, u"Out of memory"},
      {"out of memory for an array's length", [] { throw std::bad_array_new_length(); }, true, u"Out of memory"},
      {"a value that is no exception", [] { throw 42; }, true, u""},
  };
  TFailingHandler Failing;
  Window->mmoResults->Lines->Add(u"an earlier line");
  Window->butParallelLoop->OnClick = TNotifyEvent::Of<&TFailingHandler::Clicked>(&Failing);
  int Calls = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Failing.Raise = C.Raise;
    Native.Click(*Window->butParallelLoop);
    ASSERT_TRUE(Native.WaitUntil([&] { return Failing.Calls == Calls + 1; }, WaitMs));
    ++Calls;
    Native.ProcessEvents();
    const auto Boxes = Native.TakeBoxesSeen();
    ASSERT_EQ(C.Box ? 1u : 0u, Boxes.size());
    if (C.Box) {
      EXPECT_EQ(UnicodeString(C.Text), Boxes[0].Text);
      EXPECT_EQ(Application->Title(), Boxes[0].Caption);
      EXPECT_FALSE(Boxes[0].Caption.IsEmpty());
      EXPECT_TRUE(Boxes[0].ErrorIcon);
      EXPECT_EQ(1, Boxes[0].ButtonCount);
    }
    ASSERT_TRUE(Native.WaitUntil([&] { return Native.Focused(*Window) != nullptr; }, WaitMs))
        << "the focus did not come back to the window";
  }

  // The window still answers, and the log kept its line.
  Failing.Raise = [] { throw Exception(u"once more"); };
  Native.PressKey('P', {ssAlt});
  ASSERT_TRUE(Native.WaitUntil([&] { return Failing.Calls == Calls + 1; }, WaitMs));
  Native.ProcessEvents();
  EXPECT_EQ(1u, Native.TakeBoxesSeen().size());
  EXPECT_EQ(UnicodeString(u"an earlier line"), Native.Text(*Window->mmoResults));
  EXPECT_TRUE(Native.IsShown(*Window));
}

TEST_F(WindowTest, AParallelRunWhosePoolCannotStartShowsOneBoxAndAppendsNoLine) {
  // The pool's first worker starts, its second cannot: a pool half started, as
  // under a process limit. Each pool that is tried fails the same way.
  int Starts = 0, Failures = 0;
  const auto Previous = ThreadPoolTesting::SetDefaultThreadStart([&](std::function<void()> Body) {
    if (++Starts % 2 == 1) return TThreadPool::StartWorker(std::move(Body));
    ++Failures;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const UnicodeString Expected =
      u"Cannot start the thread pool's workers: " +
      UnicodeString::FromUtf8(std::make_error_code(std::errc::resource_unavailable_try_again).message());

  Native.Click(*Window->butParallelLoop);
  Native.ProcessEvents();
  auto Boxes = Native.TakeBoxesSeen();
  // A later run tries to start the pool again, and fails again in the same way.
  Native.PressKey('P', {ssAlt});
  Native.ProcessEvents();
  auto Again = Native.TakeBoxesSeen();
  ThreadPoolTesting::SetDefaultThreadStart(Previous);

  EXPECT_EQ(2, Failures);
  ASSERT_EQ(1u, Boxes.size());
  EXPECT_EQ(Expected, Boxes[0].Text);
  EXPECT_TRUE(Boxes[0].ErrorIcon);
  ASSERT_EQ(1u, Again.size());
  EXPECT_EQ(Expected, Again[0].Text);
  EXPECT_EQ(0, LineCount()) << "a failed run appended a line";
  EXPECT_TRUE(Native.IsShown(*Window));
}

TEST_F(WindowTest, TheLogKeepsThousandsOfLines) {
  constexpr int Count = 5000;
  std::u16string Expected;  // the text the box must show, "\r\n" between lines
  for (int I = 0; I < Count; ++I) {
    UnicodeString Line;
    Line.sprintf(u"Parallel For loop. Time (in milliseconds): %d, Primes found: %u", I, PrimesUpToMaxNumber);
    Window->mmoResults->Lines->Add(Line);
    if (I > 0) Expected += u"\r\n";
    Expected += Line.Data();
  }
  Native.ProcessEvents();
  const UnicodeString Shown = Native.Text(*Window->mmoResults);
  EXPECT_EQ(Count, Window->mmoResults->Lines->Count());
  EXPECT_TRUE(EndsWith(Shown, u"Time (in milliseconds): 4999, Primes found: 3001134")) << "the last line was cut";
  EXPECT_EQ(Expected.size(), Shown.Length());
  EXPECT_TRUE(Shown.Data() == Expected) << "the box does not show every line as added";
  EXPECT_EQ(UnicodeString(u"Parallel For loop. Time (in milliseconds): 0, Primes found: 3001134"),
            Window->mmoResults->Lines->Get(0));
  EXPECT_EQ(UnicodeString(u"Parallel For loop. Time (in milliseconds): 4999, Primes found: 3001134"),
            Window->mmoResults->Lines->Get(Count - 1));
}

// How a line's rows broke, as the checks below found them.
struct TWrapSeen {
  std::vector<int> Starts;  // each row's start in the text
  int Cuts = 0;             // breaks inside a word
};

// Checks the rows of a log that holds the one line Line: they cover it in
// order, lie within the span the box lays them out in, which lies within the
// box; each row breaks after a blank, before the next word, and is full (the
// next word would not have fitted after it), except where a word is wider
// than the span: that word starts a row and is cut where the row is full, or
// a character short of it. No character of the font is wider than Em.
void CheckRows(const UnicodeString& Line, const TNativeAccess::TRowsSeen& Seen, int BoxWidth, int Em, TWrapSeen& Wrap) {
  const std::u16string& Text = Line.Data();
  EXPECT_LE(0, Seen.Left);
  EXPECT_LT(Seen.Left, Seen.Right);
  EXPECT_LE(Seen.Right, Seen.Width) << "the rows are laid out wider than the box shows";
  EXPECT_LE(Seen.Width, BoxWidth);
  if (Seen.Rows.empty()) {
    ADD_FAILURE() << "no rows";
    return;
  }
  EXPECT_EQ(0, Seen.Rows[0].Start);
  const auto IsBlank = [&Text](int At) { return Text[static_cast<std::size_t>(At)] == u' '; };
  for (std::size_t I = 0; I < Seen.Rows.size(); ++I) {
    const TNativeAccess::TRowSeen& Row = Seen.Rows[I];
    Wrap.Starts.push_back(Row.Start);
    SCOPED_TRACE("row " + std::to_string(I) + " at " + std::to_string(Row.Start) + ", from " +
                 std::to_string(Row.Left) + " to " + std::to_string(Row.Right) + " px");
    EXPECT_LE(Seen.Left, Row.Left);
    EXPECT_LE(Row.Left, Row.Right);
    EXPECT_LE(Row.Right, Seen.Right) << "the row is wider than the log";
    if (I == 0) continue;
    const TNativeAccess::TRowSeen& Before = Seen.Rows[I - 1];
    ASSERT_LT(Before.Start, Row.Start);
    ASSERT_LT(Row.Start, static_cast<int>(Text.size())) << "a row past the line's end";
    EXPECT_FALSE(IsBlank(Row.Start)) << "the row starts with a blank";
    const int Unused = Seen.Right - Before.Right;  // what the row before left of the span
    if (IsBlank(Row.Start - 1)) {
      int WordEnd = Row.Start;
      while (WordEnd < static_cast<int>(Text.size()) && !IsBlank(WordEnd)) ++WordEnd;
      // The word and the blanks either side of it, which Wine's edit box also
      // fits on the row.
      EXPECT_LT(Unused, Em * (2 + WordEnd - Row.Start)) << "the row's first word would have fitted on the row before";
    } else {
      ++Wrap.Cuts;
      // The word fills the row before, from its start or from the cut before.
      int WordStart = Row.Start;
      while (WordStart > 0 && !IsBlank(WordStart - 1)) --WordStart;
      EXPECT_LE(WordStart, Before.Start) << "a word was cut though it could start a row of its own";
      // Qt's box fills the row; Wine's edit box cuts one character before the
      // one that would no longer fit.
      EXPECT_LT(Unused, 2 * Em) << "the word was cut before the row was full";
    }
  }
}

// A line longer than the log is wide shows on several rows, broken at its
// words where they fit; the rows follow the window's width as it is dragged
// narrower and back; the line itself stays as it was.
TEST_F(WindowTest, ALongLineWrapsAtTheLogsWidth) {
  const auto Repeat = [](const std::u16string& Part, int Times) {
    std::u16string Out;
    for (int I = 0; I < Times; ++I) Out += Part;
    return Out;
  };
  struct TCase {
    const char* Name;
    UnicodeString Line;
    bool JustFits;  // first shown at the width that just holds it on one row, else at the window's own
    bool LongWord;  // holds a word wider than the log, which must be cut
  };
  const TCase Cases[] = {
      {"many short words", Repeat(u"the quick brown fox jumps over a lazy dog ", 6) + u"end", false, false},
      {"a word longer than the log is wide",
       u"Parallel For loop. Primes found: " + Repeat(u"3001134", 30) + u", Time (in milliseconds): 812", false, true},
      {"a line that just fits", u"Sequential For loop. Time (in milliseconds): 9907, Primes found: 3001134", true,
       false},
  };
  TMemo& Log = *Window->mmoResults;
  const TRect Own = Native.ClientRect(*Window);
  // Wider than any character of the font.
  const int Em = Native.FontPixelHeight(Log);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Native.ResizeClient(*Window, Own.Width, Own.Height);
    Log.Lines->Clear();
    Log.Lines->Add(C.Line);
    Native.ProcessEvents();
    int Width = Native.ClientRect(*Window).Width;
    if (C.JustFits) {
      // Narrower by what the line leaves unused of its row.
      const TNativeAccess::TRowsSeen Wide = Native.Rows(Log);
      ASSERT_EQ(1u, Wide.Rows.size()) << "the line does not fit the window's own width";
      Width -= Wide.Right - Wide.Rows[0].Right;
    }
    // As dragged: narrower, then back to where it was.
    const int Narrower = C.JustFits ? Width - 1 : Width / 2;
    std::vector<TWrapSeen> Seen;
    for (const int W : {Width, Narrower, Width}) {
      Native.ResizeClient(*Window, W, Own.Height);
      ASSERT_EQ(W, Native.ClientRect(*Window).Width) << "the window would not take the width";
      SCOPED_TRACE("the window " + std::to_string(W) + " px wide");
      const TNativeAccess::TRowsSeen Rows = Native.Rows(Log);
      CheckRows(C.Line, Rows, Native.Bounds(Log).Width, Em, Seen.emplace_back());
      EXPECT_EQ(C.LongWord, Seen.back().Cuts > 0) << Seen.back().Cuts << " words cut";
      if (C.JustFits && Seen.size() != 2 && !Rows.Rows.empty()) {
        EXPECT_EQ(Rows.Right, Rows.Rows[0].Right) << "not the width that just holds the line";
      }
      EXPECT_EQ(1, Log.Lines->Count());
      EXPECT_EQ(C.Line, Log.Lines->Get(0));
      EXPECT_EQ(C.Line, Native.Text(Log));
    }
    if (C.JustFits) {
      EXPECT_EQ(1u, Seen[0].Starts.size()) << "not on one row at the width that holds it";
    } else {
      EXPECT_LT(1u, Seen[0].Starts.size()) << "on one row, wider than the log";
    }
    EXPECT_GT(Seen[1].Starts.size(), Seen[0].Starts.size()) << "narrower, and no more rows";
    EXPECT_LT(Seen[2].Starts.size(), Seen[1].Starts.size()) << "wider again, and no fewer rows";
    EXPECT_EQ(Seen[0].Starts, Seen[2].Starts) << "back at the first width, and the rows are not as they were";
  }
}

// Closing a form that is not the main form hides it; shown again, it comes
// back with the focus where the program first put it.
TEST_F(WindowTest, ClosingHidesTheWindow) {
  Native.CloseWindow(*Window);
  EXPECT_TRUE(Native.WaitUntil([&] { return !Native.IsShown(*Window); }, WaitMs));
  EXPECT_FALSE(Window->Visible());
  Window->Show();
  EXPECT_TRUE(Native.WaitUntil([&] { return Native.IsShown(*Window); }, WaitMs));
  EXPECT_TRUE(Native.WaitUntil([&] { return Native.Focused(*Window) == Window->butForLoop; }, WaitMs))
      << "the focus did not come back to the first button";
}

}  // namespace
