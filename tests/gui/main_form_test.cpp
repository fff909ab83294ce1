// The application's main form: its close ends the application, and Reset
// makes the application new for the next main form.
#include <gtest/gtest.h>

#include "main_window/main_window.h"
#include "platform/gui/application.h"
#include "platform/gui/application_testing.h"
#include "tests/gui/wait.h"
#include "tests/native_access/native_access.h"

namespace {

class TClickCounter : public TObject {
public:
  void Clicked(TObject*) { ++Clicks; }
  int Clicks = 0;
};

// Once its main form has closed, the application stays terminated until the
// case ends; the cases after it get it reset.
class MainForm : public ::testing::Test {
protected:
  void TearDown() override { TApplicationTesting::Reset(*Application); }
};

TEST_F(MainForm, InputBehindTheCloseRequestRunsNoHandler) {
  TNativeAccess& Native = TNativeAccess::Get();
  Application->MainFormOnTaskBar = true;
  TfrmMain* Main = nullptr;
  Application->CreateForm(&Main);
  ASSERT_EQ(Application->MainForm(), Main);
  TClickCounter Counter;
  Main->butForLoop->OnClick = TNotifyEvent::Of<&TClickCounter::Clicked>(&Counter);
  Main->butParallelLoop->OnClick = TNotifyEvent::Of<&TClickCounter::Clicked>(&Counter);
  Main->Show();
  ASSERT_TRUE(Native.WaitUntil([&] { return Native.Focused(*Main) != nullptr; }, WaitMs));

  // As when the user closes the window during a run and clicks or presses on:
  // the input reaches the window after the close request, before the loop ends.
  Native.CloseWindow(*Main);
  ASSERT_TRUE(Application->Terminated());
  Native.Click(*Main->butForLoop);
  Native.PressKey('P', {ssAlt});
  Native.PostClick(*Main->butParallelLoop);
  Native.ProcessEvents();
  Application->Run();  // returns at once
  EXPECT_EQ(0, Counter.Clicks) << "a handler ran after the application began to terminate";
  delete Main;
}

// A click that closes the form it is on: the form's main form ends the loop.
class TClosingClick : public TObject {
public:
  void Clicked(TObject*) {
    ++Clicks;
    Form->Close();
  }
  TCustomForm* Form = nullptr;
  int Clicks = 0;
};

// Reset makes the application as it was made, whatever its last life left: a
// terminate with no loop running, MainFormOnTaskBar, its forms. The next life
// in the process then runs its loop until its own main form closes.
TEST_F(MainForm, ResetLeavesTheApplicationAsItWasMadeAndTheNextRunRunsItsLoop) {
  TNativeAccess& Native = TNativeAccess::Get();
  const int ComponentsBefore = Application->ComponentCount();
  Application->MainFormOnTaskBar = true;
  TfrmMain* First = nullptr;
  Application->CreateForm(&First);
  TfrmMain* Second = nullptr;
  Application->CreateForm(&Second);
  First->Show();
  Native.ProcessEvents();
  Application->Terminate();  // no loop is running

  TApplicationTesting::Reset(*Application);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_FALSE(Application->MainFormOnTaskBar);
  EXPECT_EQ(nullptr, Application->MainForm());
  EXPECT_EQ(ComponentsBefore, Application->ComponentCount()) << "forms of the last life left in place";

  TfrmMain* Next = nullptr;
  Application->CreateForm(&Next);
  ASSERT_EQ(Next, Application->MainForm());
  TClosingClick Closing;
  Closing.Form = Next;
  Next->butForLoop->OnClick = TNotifyEvent::Of<&TClosingClick::Clicked>(&Closing);
  Next->Show();
  Native.ProcessEvents();
  Native.PostClick(*Next->butForLoop);  // handled only by the loop
  Application->Run();
  EXPECT_EQ(1, Closing.Clicks) << "Run returned before its loop handled the click";
  EXPECT_TRUE(Application->Terminated());
  delete Next;
}

}  // namespace
