// A form's frame as the native window has it.
#include <gtest/gtest.h>

#include "platform/gui/form.h"
#include "tests/native_access/native_access.h"

namespace {

// The frame each border style and set of border icons gives, read from the native window.
TEST(FormFrame, BorderStyleAndIconsGiveTheFrame) {
  TNativeAccess& Native = TNativeAccess::Get();
  const TBorderIcons All{biSystemMenu, biMinimize, biMaximize};
  struct TCase {
    const char* Name;
    TFormBorderStyle Style;
    TBorderIcons Icons;
    TNativeAccess::TFrameSeen Expected;  // sizeable, system menu, minimise, maximise
  };
  const TCase Cases[] = {
      {"sizeable", bsSizeable, All, {true, true, true, true}},
      {"sizeable, no maximise", bsSizeable, {biSystemMenu, biMinimize}, {true, true, true, false}},
      {"sizeable, no system menu", bsSizeable, {biMinimize, biMaximize}, {true, false, false, false}},
      {"single", bsSingle, All, {false, true, true, true}},
      {"dialog", bsDialog, All, {false, true, false, false}},
      {"tool window", bsToolWindow, All, {false, true, false, false}},
      {"sizeable tool window", bsSizeToolWin, All, {true, true, false, false}},
      {"none", bsNone, All, {false, false, false, false}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm Form(nullptr);
    Form.SetClientSize(200, 100);
    Form.BorderStyle = C.Style;
    Form.BorderIcons = C.Icons;
    Form.Show();
    Native.ProcessEvents();
    EXPECT_EQ(C.Expected, Native.Frame(Form));
  }
}

}  // namespace
