// The main window shows the executable's icon: its window class has the
// MAINICON group as large icon and a small one made from it. The program is
// linked with the executable's resources (Morvane.rc) and run under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include "main_window/main_window.h"
#include "platform/gui/application.h"
#include "platform/rtl/exception.h"

namespace {

// The visible top-level window of this process with the caption Caption.
struct TSearch {
  const wchar_t* Caption;
  HWND Found = nullptr;
};

BOOL CALLBACK FindOwnWindow(HWND Window, LPARAM Data) {
  auto& Search = *reinterpret_cast<TSearch*>(Data);
  DWORD Process = 0;
  GetWindowThreadProcessId(Window, &Process);
  wchar_t Text[64] = {};
  GetWindowTextW(Window, Text, 64);
  if (Process == GetCurrentProcessId() && IsWindowVisible(Window) && lstrcmpW(Text, Search.Caption) == 0) {
    Search.Found = Window;
    return FALSE;
  }
  return TRUE;
}

void ProcessMessages() {
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
}

// The colour bitmap's width and height, and its bits per pixel.
struct TIconShape {
  LONG Width = 0;
  LONG Height = 0;
  WORD Bits = 0;
};

TIconShape ShapeOf(HICON Icon) {
  TIconShape Shape;
  ICONINFO Info{};
  if (!GetIconInfo(Icon, &Info)) return Shape;
  BITMAP Colour{};
  if (Info.hbmColor && GetObjectW(Info.hbmColor, sizeof(Colour), &Colour))
    Shape = {Colour.bmWidth, Colour.bmHeight, Colour.bmBitsPixel};
  if (Info.hbmColor) DeleteObject(Info.hbmColor);
  if (Info.hbmMask) DeleteObject(Info.hbmMask);
  return Shape;
}

class TWindowIcon : public testing::Test {
protected:
  void SetUp() override {
    Form = new TfrmMain(Application);
    Form->Show();
    ProcessMessages();
    TSearch Search{L"Morvane"};
    EnumWindows(&FindOwnWindow, reinterpret_cast<LPARAM>(&Search));
    Window = Search.Found;
    ASSERT_NE(nullptr, Window) << "no visible window captioned Morvane";
  }
  void TearDown() override {
    delete Form;
    ProcessMessages();
  }

  TfrmMain* Form = nullptr;
  HWND Window = nullptr;
};

TEST_F(TWindowIcon, ClassIconIsMainIcon) {
  // A shared icon: loading the same group again gives the same handle.
  const HICON MainIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  ASSERT_NE(nullptr, MainIcon) << "the executable has no MAINICON group";
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(MainIcon), GetClassLongPtrW(Window, GCLP_HICON));
  const TIconShape Shape = ShapeOf(MainIcon);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), Shape.Width);
  EXPECT_EQ(GetSystemMetrics(SM_CYICON), Shape.Height);
  EXPECT_EQ(32, Shape.Bits);
}

TEST_F(TWindowIcon, SmallIconIsMadeFromTheGroup) {
  const auto Small = reinterpret_cast<HICON>(GetClassLongPtrW(Window, GCLP_HICONSM));
  ASSERT_NE(nullptr, Small);
  const TIconShape Shape = ShapeOf(Small);
  EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), Shape.Width);
  EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), Shape.Height);
  EXPECT_EQ(32, Shape.Bits);
}

}  // namespace
