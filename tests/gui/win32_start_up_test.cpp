// The program's start on Win32 when it fails: the user sees the failure in a
// box, whether or not the backend came up, and the exit status is 1. The
// backend is not initialized before the tests; each case leaves it finalized.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "entry/start_up.h"
#include "platform/gui/application.h"
#include "platform/gui/win32/win32_private.h"
#include "platform/rtl/exception.h"
#include "tests/native_access/native_access.h"

namespace {

// Refuses top-level windows of some classes as they are made. Refusing static
// controls makes the backend's start fail inside Initialize, whose probe is
// one, as on a system that cannot show windows, while a message box (a dialog
// with static children) can still be shown. Refusing dialogs too leaves no box.
enum TRefused { rfStatics, rfStaticsAndBoxes };

HHOOK RefusingHook = nullptr;
TRefused Refused = rfStatics;

LRESULT CALLBACK RefuseTopLevelWindows(int Code, WPARAM W, LPARAM L) {
  if (Code == HCBT_CREATEWND && !(reinterpret_cast<CBT_CREATEWNDW*>(L)->lpcs->style & WS_CHILD)) {
    wchar_t Class[16] = {};
    GetClassNameW(reinterpret_cast<HWND>(W), Class, 16);
    const auto Is = [&Class](const wchar_t* Name) {
      return CompareStringOrdinal(Class, -1, Name, -1, TRUE) == CSTR_EQUAL;
    };
    if (Is(L"Static") || (Refused == rfStaticsAndBoxes && Is(L"#32770"))) return 1;
  }
  return CallNextHookEx(nullptr, Code, W, L);
}

class TWindowsRefused {
public:
  explicit TWindowsRefused(TRefused What) {
    Refused = What;
    RefusingHook = SetWindowsHookExW(WH_CBT, &RefuseTopLevelWindows, nullptr, GetCurrentThreadId());
  }
  ~TWindowsRefused() { UnhookWindowsHookEx(RefusingHook); }
  TWindowsRefused(const TWindowsRefused&) = delete;
  TWindowsRefused& operator=(const TWindowsRefused&) = delete;
  bool Installed() const { return RefusingHook != nullptr; }
};

class TFailingForm : public TForm {
public:
  explicit TFailingForm(TComponent* AOwner) : TForm(AOwner) { throw Exception(u"Cannot make the main form"); }
};

TForm* PlainForm = nullptr;
TFailingForm* FailingForm = nullptr;

struct TStartUpCase {
  const char* Name;
  bool WindowsRefused;
  int (*Start)();
  const char16_t* TextStart;
  bool BackendUp;
};

const TStartUpCase StartUpCases[] = {
    {"Initialize fails", true, [] { return StartUp<TForm>(PlainForm); }, u"No display to show windows on", false},
    {"the main form fails", false, [] { return StartUp<TFailingForm>(FailingForm); }, u"Cannot make the main form",
     true},
};

bool StartsWith(const UnicodeString& S, const char16_t* Prefix) { return S.Data().rfind(Prefix, 0) == 0; }

TEST(Win32StartUp, AFailureIsShownInABoxAndEndsWithStatusOne) {
  ASSERT_FALSE(Backend::Initialized());
  // Watches for boxes; it needs no backend for that.
  TNativeAccess& Native = TNativeAccess::Get();
  for (const auto& Case : StartUpCases) {
    SCOPED_TRACE(Case.Name);
    std::optional<TWindowsRefused> Refusing;
    if (Case.WindowsRefused) {
      ASSERT_TRUE(Refusing.emplace(rfStatics).Installed());
    }
    const int Status = Case.Start();
    Refusing.reset();
    EXPECT_EQ(Status, 1);
    EXPECT_EQ(Backend::Initialized(), Case.BackendUp);
    EXPECT_EQ(Application->MainForm(), nullptr);
    const auto Boxes = Native.TakeBoxesSeen();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, Application->Title());
    EXPECT_TRUE(StartsWith(Boxes[0].Text, Case.TextStart)) << Boxes[0].Text.ToUtf8();
    EXPECT_TRUE(Boxes[0].ErrorIcon);
    EXPECT_EQ(Boxes[0].ButtonCount, 1);
    Application->Finalize();
  }
}

// Before anything of the backend was tried, a failure the application shows is
// a box; only where no box can be made does it go to standard error.
TEST(Win32StartUp, BeforeInitializeAFailureIsABoxWhereOneCanBeShown) {
  struct TCase {
    const char* Name;
    bool BoxesRefused;
  };
  const TCase Cases[] = {{"a box can be shown", false}, {"no box can be made", true}};
  ASSERT_FALSE(Backend::Initialized());
  TNativeAccess& Native = TNativeAccess::Get();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::optional<TWindowsRefused> Refusing;
    if (Case.BoxesRefused) {
      ASSERT_TRUE(Refusing.emplace(rfStaticsAndBoxes).Installed());
    }
    testing::internal::CaptureStderr();
    Application->ShowException(Exception(u"Cannot start today"));
    const std::string Printed = testing::internal::GetCapturedStderr();
    Refusing.reset();
    const auto Boxes = Native.TakeBoxesSeen();
    if (Case.BoxesRefused) {
      EXPECT_TRUE(Boxes.empty());
      EXPECT_EQ(Printed, Application->Title().ToUtf8() + ": Cannot start today\n");
    } else {
      EXPECT_EQ(Printed, "");
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Caption, Application->Title());
      EXPECT_EQ(Boxes[0].Text, UnicodeString(u"Cannot start today"));
      EXPECT_TRUE(Boxes[0].ErrorIcon);
      EXPECT_EQ(Boxes[0].ButtonCount, 1);
    }
    EXPECT_FALSE(Backend::Initialized());
  }
}

}  // namespace
