// The Win32 backend with the program's window, driven as a user would drive it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "main_window/main_window.h"
#include "platform/gui/application_testing.h"
#include "platform/gui/win32/win32_private.h"
#include "platform/rtl/exception.h"
#include "tests/native_access/native_access.h"

namespace {

class Win32BackendTest : public testing::Test {
protected:
  void SetUp() override {
    // As the program's start sets it: with no main form, the form carries its own button.
    Application->MainFormOnTaskBar = true;
    Form = new TfrmMain(Application);
    Form->butForLoop->OnClick = TNotifyEvent::Of<&Win32BackendTest::ForLoopClicked>(this);
    Form->butParallelLoop->OnClick = TNotifyEvent::Of<&Win32BackendTest::ParallelLoopClicked>(this);
    Form->Show();
    Native.ProcessEvents();
  }
  void TearDown() override {
    delete Form;
    Native.ProcessEvents();
    EXPECT_TRUE(Native.TakeBoxesSeen().empty());
  }

public:
  void ForLoopClicked(TObject* Sender) {
    EXPECT_EQ(Sender, Form->butForLoop);
    ++ForLoopClicks;
  }
  void ParallelLoopClicked(TObject* Sender) {
    EXPECT_EQ(Sender, Form->butParallelLoop);
    ++ParallelLoopClicks;
  }

protected:
  TNativeAccess& Native = TNativeAccess::Get();
  TfrmMain* Form = nullptr;
  int ForLoopClicks = 0;
  int ParallelLoopClicks = 0;
};

TControl* ControlNamed(TfrmMain& Form, const char* Name) {
  for (TControl* C : {static_cast<TControl*>(Form.butForLoop), static_cast<TControl*>(Form.butParallelLoop),
                      static_cast<TControl*>(Form.mmoResults)})
    if (C->Name == UnicodeString::FromUtf8(Name)) return C;
  return nullptr;
}

TEST_F(Win32BackendTest, TheWindowsClassIsTheFormsClassName) {
  wchar_t Class[64] = {};
  GetClassNameW(Win32Backend::HandleOf(*Form), Class, 64);
  EXPECT_STREQ(Class, L"TfrmMain");
}

TEST_F(Win32BackendTest, EveryControlDrawsInTheFormsFont) {
  for (TControl* C : {static_cast<TControl*>(Form), static_cast<TControl*>(Form->butForLoop),
                      static_cast<TControl*>(Form->butParallelLoop), static_cast<TControl*>(Form->mmoResults)}) {
    SCOPED_TRACE(C->Name.ToUtf8());
    EXPECT_EQ(Native.FontFamily(*C), UnicodeString(u"Tahoma"));
    EXPECT_EQ(Native.FontPixelHeight(*C), 11);
  }
}

TEST_F(Win32BackendTest, AltCharacterPostedAloneClicksTheAccelerator) {
  HWND Focus = GetFocus();
  ASSERT_NE(Focus, nullptr);
  PostMessageW(Focus, WM_SYSCHAR, L'p', LPARAM(1) << 29);
  Native.ProcessEvents();
  EXPECT_EQ(ParallelLoopClicks, 1);
  EXPECT_EQ(ForLoopClicks, 0);
}

// Records the UI state changes the form's window is asked for.
struct TCueRequests {
  WORD Cleared = 0;
  WORD Set = 0;
};

LRESULT CALLBACK RecordCueRequests(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Data) {
  if (Msg == WM_CHANGEUISTATE) {
    auto& Requests = *reinterpret_cast<TCueRequests*>(Data);
    if (LOWORD(W) == UIS_CLEAR) Requests.Cleared = static_cast<WORD>(Requests.Cleared | HIWORD(W));
    if (LOWORD(W) == UIS_SET) Requests.Set = static_cast<WORD>(Requests.Set | HIWORD(W));
  }
  return DefSubclassProc(Wnd, Msg, W, L);
}

// The user's setting that shows keyboard cues always, turned off for the
// session only (not written to the profile) and put back afterwards.
class TKeyboardCuesOff {
public:
  TKeyboardCuesOff() {
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &FSaved, 0);
    SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, nullptr, 0);
  }
  ~TKeyboardCuesOff() {
    SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, reinterpret_cast<PVOID>(static_cast<INT_PTR>(FSaved)), 0);
  }
  TKeyboardCuesOff(const TKeyboardCuesOff&) = delete;
  TKeyboardCuesOff& operator=(const TKeyboardCuesOff&) = delete;

private:
  BOOL FSaved = TRUE;
};

// Focus frames and underlines start hidden, as on a Windows desktop, and the
// keyboard shows them: Tab either way the focus frame and not the underlines,
// Alt the underlines (the system may show the focus frame along with them).
// The program moving the focus, a click or a typed letter show nothing. Wine 8
// keeps no UI state (WM_QUERYUISTATE answers 0 whatever was asked): there the
// requests the top-level window receives are checked, and where the system
// keeps the state, the state too.
TEST_F(Win32BackendTest, KeyboardShowsTheCuesItUses) {
  struct TCase {
    const char* Name;
    const char* FocusOn;
    std::function<void()> Act;
    WORD Shown;
    WORD StillHidden;
  };
  constexpr WORD Both = UISF_HIDEFOCUS | UISF_HIDEACCEL;
  const TCase Cases[] = {
      {"Tab", "butForLoop", [this] { Native.PressKey(vkTab, {}); }, UISF_HIDEFOCUS, UISF_HIDEACCEL},
      {"Shift+Tab", "butForLoop", [this] { Native.PressKey(vkTab, {ssShift}); }, UISF_HIDEFOCUS, UISF_HIDEACCEL},
      {"Tab out of the memo", "mmoResults", [this] { Native.PressKey(vkTab, {}); }, UISF_HIDEFOCUS, UISF_HIDEACCEL},
      {"Alt+X, no accelerator", "butForLoop", [this] { Native.PressKey('X', {ssAlt}); }, UISF_HIDEACCEL, 0},
      {"Alt going down", "butForLoop",
       [this] {
         const auto Scan = static_cast<LPARAM>(MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC));
         PostMessageW(GetFocus(), WM_SYSKEYDOWN, VK_MENU, 1 | (Scan << 16) | (LPARAM(1) << 29));
         Native.ProcessEvents();
       },
       UISF_HIDEACCEL, 0},
      {"Alt+character posted alone", "butForLoop",
       [this] {
         PostMessageW(GetFocus(), WM_SYSCHAR, L'x', 1 | (LPARAM(1) << 29));
         Native.ProcessEvents();
       },
       UISF_HIDEACCEL, 0},
      {"the program moves the focus", "butForLoop",
       [this] {
         Form->mmoResults->SetFocus();
         Native.ProcessEvents();
       },
       0, Both},
      {"a click", "butForLoop", [this] { Native.Click(*Form->butParallelLoop); }, 0, Both},
      {"a letter typed into the memo", "mmoResults", [this] { Native.PressKey('F', {}); }, 0, Both},
  };
  const TKeyboardCuesOff CuesOff;
  HWND Wnd = Win32Backend::HandleOf(*Form);
  TCueRequests Requests;
  ASSERT_TRUE(SetWindowSubclass(Wnd, &RecordCueRequests, 1, reinterpret_cast<DWORD_PTR>(&Requests)));
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    static_cast<TWinControl*>(ControlNamed(*Form, Case.FocusOn))->SetFocus();
    Native.ProcessEvents();
    SendMessageW(Wnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, Both), 0);
    const bool SystemKeepsState = (SendMessageW(Wnd, WM_QUERYUISTATE, 0, 0) & Both) == Both;
    Requests = {};
    Case.Act();
    EXPECT_EQ(Requests.Cleared & Case.Shown, Case.Shown);
    EXPECT_EQ(Requests.Cleared & Case.StillHidden, 0);
    EXPECT_EQ(Requests.Set, 0);
    if (SystemKeepsState) {
      const auto State = SendMessageW(Wnd, WM_QUERYUISTATE, 0, 0);
      EXPECT_EQ(State & Case.Shown, 0);
      EXPECT_EQ(State & Case.StillHidden, Case.StillHidden);
    }
  }
  RemoveWindowSubclass(Wnd, &RecordCueRequests, 1);
}

TEST_F(Win32BackendTest, ClicksNowAndQueued) {
  Native.Click(*Form->butParallelLoop);
  EXPECT_EQ(ParallelLoopClicks, 1);
  EXPECT_EQ(Native.Focused(*Form), Form->butParallelLoop);
  EXPECT_EQ(Form->ActiveControl(), Form->butParallelLoop);

  Native.PostClick(*Form->butForLoop);
  EXPECT_EQ(ForLoopClicks, 0);
  Native.ProcessEvents();
  EXPECT_EQ(ForLoopClicks, 1);

  Native.PostClick(*Form->butForLoop);
  EXPECT_TRUE(Native.WaitUntil([this] { return ForLoopClicks == 2; }, 5000));
}

TEST_F(Win32BackendTest, TypedTextIsReadBackThroughLines) {
  Form->mmoResults->SetFocus();
  Native.ProcessEvents();
  Native.TypeText(u"first\rsecond");
  EXPECT_EQ(Native.Text(*Form->mmoResults), UnicodeString(u"first\r\nsecond"));
  ASSERT_EQ(Form->mmoResults->Lines->Count(), 2);
  EXPECT_EQ(Form->mmoResults->Lines->Get(1), UnicodeString(u"second"));
  // An append goes to the end, after the typed text, with a line break between.
  Form->mmoResults->Lines->Add(u"third");
  EXPECT_EQ(Native.Text(*Form->mmoResults), UnicodeString(u"first\r\nsecond\r\nthird"));
}

TEST_F(Win32BackendTest, FocusComesBackAfterDeactivation) {
  Form->mmoResults->SetFocus();
  Native.ProcessEvents();
  // Another top-level window takes the activation, then gives it back.
  HWND Other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(Other, nullptr);
  SetActiveWindow(Other);
  Native.ProcessEvents();
  EXPECT_EQ(Native.Focused(*Form), nullptr);
  DestroyWindow(Other);
  SetActiveWindow(Win32Backend::HandleOf(*Form));
  Native.ProcessEvents();
  EXPECT_EQ(Native.Focused(*Form), Form->mmoResults);
}

// Closing hides the form (the contract suite's case); its window stays, to be shown again.
TEST_F(Win32BackendTest, ClosingKeepsTheNativeWindow) {
  Native.CloseWindow(*Form);
  EXPECT_TRUE(IsWindow(Win32Backend::HandleOf(*Form)));
}

// Which window carries a form's taskbar button: the form itself (no owner,
// WS_EX_APPWINDOW), the main form that owns it, or the application's window.
enum TButtonCarrier { bcItself, bcMainForm, bcApplication };
// The main form a case starts with: none, created, created and shown.
enum TMainFormState { mfNone, mfCreated, mfShown };

struct TTaskbarCase {
  const char* Name;
  bool MainFormOnTaskBar;
  bool IsMainForm;
  TMainFormState MainForm;
  TButtonCarrier Carrier;
};

const TTaskbarCase TaskbarCases[] = {
    {"the main form, on the taskbar", true, true, mfShown, bcItself},
    {"the main form, not on the taskbar", false, true, mfShown, bcApplication},
    {"another form beside the main form's window", true, false, mfShown, bcMainForm},
    {"another form, the main form has no window yet", true, false, mfCreated, bcItself},
    {"another form, no main form", true, false, mfNone, bcItself},
    {"another form beside the main form, not on the taskbar", false, false, mfShown, bcApplication},
    {"another form, no main form, not on the taskbar", false, false, mfNone, bcApplication},
};

// These cases make and delete main forms of their own: they run while no other
// form is the main form and the application has not been told to end.
class Win32TaskbarButton : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Application->MainForm(), nullptr);
    ASSERT_FALSE(Application->Terminated());
  }
  void TearDown() override { Application->MainFormOnTaskBar = SavedOnTaskBar; }

  TNativeAccess& Native = TNativeAccess::Get();
  const bool SavedOnTaskBar = Application->MainFormOnTaskBar;
};

// The application's window as the taskbar sees it: shown, unowned, titled as
// the application; and nothing of it on the screen.
void ExpectCarriesTheApplicationsButton(HWND Wnd) {
  EXPECT_FALSE(Win32Backend::FormFromHandle(Wnd));
  EXPECT_TRUE(IsWindowVisible(Wnd));
  EXPECT_EQ(GetWindow(Wnd, GW_OWNER), nullptr);
  EXPECT_EQ(GetWindowLongW(Wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  wchar_t Title[256] = {};
  const int Length = GetWindowTextW(Wnd, Title, 256);
  EXPECT_EQ(Win32Backend::FromWide(Title, static_cast<std::size_t>(std::max(Length, 0))), Application->Title());
  RECT R{};
  GetWindowRect(Wnd, &R);
  EXPECT_EQ(R.right - R.left, 0);
  EXPECT_EQ(R.bottom - R.top, 0);
}

TEST_F(Win32TaskbarButton, MainFormOnTaskBarChoosesTheCarrier) {
  HWND ApplicationWindow = nullptr;
  for (const auto& Case : TaskbarCases) {
    SCOPED_TRACE(Case.Name);
    Application->MainFormOnTaskBar = Case.MainFormOnTaskBar;
    TfrmMain* Main = nullptr;
    if (Case.MainForm != mfNone) Application->CreateForm(&Main);
    // The other form goes first, as the application's own forms go newest first.
    std::unique_ptr<TfrmMain> MainGoes(Main);
    if (Case.MainForm == mfShown) Main->Show();
    std::unique_ptr<TfrmMain> OtherGoes(Case.IsMainForm ? nullptr : new TfrmMain(Application));
    TfrmMain* Subject = Case.IsMainForm ? Main : OtherGoes.get();
    Subject->Show();
    Native.ProcessEvents();

    HWND Wnd = Win32Backend::HandleOf(*Subject);
    HWND Owner = GetWindow(Wnd, GW_OWNER);
    const bool AppWindowStyle = (GetWindowLongW(Wnd, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0;
    EXPECT_EQ(AppWindowStyle, Case.Carrier == bcItself);
    EXPECT_EQ(Native.IsOwnTaskbarWindow(*Subject), Case.Carrier == bcItself);
    switch (Case.Carrier) {
      case bcItself:
        EXPECT_EQ(Owner, nullptr);
        break;
      case bcMainForm:
        EXPECT_EQ(Owner, Win32Backend::HandleOf(*Main));
        break;
      case bcApplication:
        EXPECT_NE(Owner, nullptr);
        if (!Owner) break;
        // One for the application, whichever form it serves.
        if (!ApplicationWindow) ApplicationWindow = Owner;
        EXPECT_EQ(Owner, ApplicationWindow);
        ExpectCarriesTheApplicationsButton(Owner);
        break;
    }
    OtherGoes.reset();
    MainGoes.reset();
    Native.ProcessEvents();
    EXPECT_EQ(Application->MainForm(), nullptr);
  }
}

// Towards the taskbar, the application's window stands for the main form it
// owns: activated, it activates the form; the form minimised, it is minimised.
TEST_F(Win32TaskbarButton, TheApplicationWindowStandsForTheMainForm) {
  Application->MainFormOnTaskBar = false;
  TfrmMain* Main = nullptr;
  Application->CreateForm(&Main);
  const std::unique_ptr<TfrmMain> MainGoes(Main);
  Main->Show();
  Native.ProcessEvents();
  HWND MainWindow = Win32Backend::HandleOf(*Main);
  HWND ApplicationWindow = GetWindow(MainWindow, GW_OWNER);
  ASSERT_NE(ApplicationWindow, nullptr);

  SetActiveWindow(ApplicationWindow);
  Native.ProcessEvents();
  EXPECT_EQ(GetActiveWindow(), MainWindow);

  SendMessageW(MainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Native.ProcessEvents();
  EXPECT_TRUE(IsIconic(ApplicationWindow));
  EXPECT_FALSE(IsIconic(MainWindow));
  SendMessageW(ApplicationWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
  Native.ProcessEvents();
  EXPECT_FALSE(IsIconic(ApplicationWindow));
  EXPECT_TRUE(IsWindowVisible(MainWindow));
  EXPECT_TRUE(Native.IsShown(*Main));
}

// The application's window goes with the backend, and a backend started again
// makes a new one.
TEST_F(Win32TaskbarButton, TheApplicationWindowGoesWithFinalize) {
  Application->MainFormOnTaskBar = false;
  auto* Form = new TfrmMain(Application);
  Form->Show();
  Native.ProcessEvents();
  HWND ApplicationWindow = GetWindow(Win32Backend::HandleOf(*Form), GW_OWNER);
  ASSERT_NE(ApplicationWindow, nullptr);
  Application->Finalize();
  EXPECT_FALSE(IsWindow(ApplicationWindow));
  Application->Initialize();
  Form = new TfrmMain(Application);
  Form->Show();
  Native.ProcessEvents();
  HWND Again = GetWindow(Win32Backend::HandleOf(*Form), GW_OWNER);
  EXPECT_NE(Again, nullptr);
  if (Again) ExpectCarriesTheApplicationsButton(Again);
  delete Form;
}

// The frame follows the form's BorderStyle and BorderIcons, as the system draws
// them: the styles the window is made with, and a client area of the size asked.
TEST(Win32FormFrame, BorderStyleAndIconsMakeTheFrame) {
  struct TCase {
    const char* Name;
    TFormBorderStyle Style;
    TBorderIcons Icons;
    DWORD Has, HasNot, ExHas, ExHasNot;
  };
  constexpr DWORD Boxes = WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  const TCase Cases[] = {
      {"sizeable, every button",
       bsSizeable,
       {biSystemMenu, biMinimize, biMaximize},
       WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | Boxes,
       WS_POPUP,
       0,
       WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME},
      {"sizeable, the system menu only",
       bsSizeable,
       {biSystemMenu},
       WS_CAPTION | WS_THICKFRAME | WS_SYSMENU,
       Boxes,
       0,
       0},
      {"buttons without the system menu show none",
       bsSizeable,
       {biMinimize, biMaximize},
       WS_CAPTION | WS_THICKFRAME,
       WS_SYSMENU | Boxes,
       0,
       0},
      {"single, minimise",
       bsSingle,
       {biSystemMenu, biMinimize},
       WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
       WS_THICKFRAME | WS_MAXIMIZEBOX,
       0,
       0},
      {"dialog",
       bsDialog,
       {biSystemMenu, biMinimize, biMaximize},
       WS_CAPTION | WS_SYSMENU,
       WS_THICKFRAME | Boxes,
       WS_EX_DLGMODALFRAME,
       WS_EX_TOOLWINDOW},
      {"tool window",
       bsToolWindow,
       {biSystemMenu},
       WS_CAPTION | WS_SYSMENU,
       WS_THICKFRAME | Boxes,
       WS_EX_TOOLWINDOW,
       0},
      {"sizeable tool window", bsSizeToolWin, {}, WS_CAPTION | WS_THICKFRAME, WS_SYSMENU, WS_EX_TOOLWINDOW, 0},
      {"none", bsNone, {biSystemMenu}, WS_POPUP, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 0, 0},
  };
  TNativeAccess& Native = TNativeAccess::Get();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* Form = new TForm(Application);
    Form->BorderStyle = C.Style;
    Form->BorderIcons = C.Icons;
    Form->SetClientSize(200, 100);
    Form->Show();
    Native.ProcessEvents();
    HWND Wnd = Win32Backend::HandleOf(*Form);
    const auto Style = static_cast<DWORD>(GetWindowLongW(Wnd, GWL_STYLE));
    const auto ExStyle = static_cast<DWORD>(GetWindowLongW(Wnd, GWL_EXSTYLE));
    EXPECT_EQ(C.Has, Style & C.Has);
    EXPECT_EQ(0u, Style & C.HasNot);
    EXPECT_EQ(C.ExHas, ExStyle & C.ExHas);
    EXPECT_EQ(0u, ExStyle & C.ExHasNot);
    EXPECT_EQ((TRect{0, 0, 200, 100}), Native.ClientRect(*Form));
    delete Form;
  }
}

// Ends a message loop that missed its quit, so that the fault fails the test
// instead of hanging it.
bool LoopRescued = false;
void CALLBACK RescueLoop(HWND, UINT, UINT_PTR, DWORD) {
  LoopRescued = true;
  PostQuitMessage(0);
}

// Closing the main form terminates the application; the cases after this one
// get it reset.
class Win32BackendMainForm : public testing::Test {
protected:
  void TearDown() override { TApplicationTesting::Reset(*Application); }
};

TEST_F(Win32BackendMainForm, ClosingTheMainFormEndsTheMessageLoop) {
  TNativeAccess& Native = TNativeAccess::Get();
  TfrmMain* Main = nullptr;
  Application->CreateForm(&Main);
  ASSERT_EQ(Application->MainForm(), Main);
  Main->Show();
  Native.ProcessEvents();
  Native.CloseWindow(*Main);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(Native.IsShown(*Main));
  // Returns at once: the quit is not lost to the native access's own event handling.
  const UINT_PTR Watchdog = SetTimer(nullptr, 0, 3000, &RescueLoop);
  Backend::RunLoop();
  KillTimer(nullptr, Watchdog);
  EXPECT_FALSE(LoopRescued);
  delete Main;
}

}  // namespace
