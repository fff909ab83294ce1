// What a screen reader reads of the windows, through the platform's
// accessibility layer: the name of each control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window/main_window.h"
#include "platform/gui/application.h"
#include "tests/native_access/native_access.h"

namespace {

class AccessibilityTest : public ::testing::Test {
protected:
  void SetUp() override { Application->MainFormOnTaskBar = true; }
  TNativeAccess& Native = TNativeAccess::Get();
};

// The window by its caption, the buttons by theirs without the "&" mark, the
// log, which shows none, by the name its description gives it.
TEST_F(AccessibilityTest, TheWindowItsButtonsAndItsLogAreNamed) {
  auto* Window = new TfrmMain(Application);
  Window->Show();
  Native.ProcessEvents();
  const struct {
    TControl* Control;
    const char16_t* Name;
  } Cases[] = {{Window, u"Morvane"},
               {Window->butForLoop, u"For Loop"},
               {Window->butParallelLoop, u"Parallel Loop"},
               {Window->mmoResults, u"Results"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Control->Name.ToUtf8());
    EXPECT_EQ(Native.AccessibleName(*C.Control), UnicodeString(C.Name));
  }
  delete Window;
}

// Each memo has its own name, an "&" in it kept as written; one without a
// name takes none from a memo before it.
TEST_F(AccessibilityTest, EachMemoHasItsOwnName) {
  auto* Form = new TForm(Application);
  Form->Name = u"frmNames";
  Form->SetCaption(u"Names");
  Form->SetClientSize(300, 200);
  const struct {
    const char16_t* Name;
    const char16_t* Read;
  } Cases[] = {{u"R&D notes", u"R&D notes"}, {u"", u""}, {u"Totals", u"Totals"}, {u"", u""}};
  std::vector<TMemo*> Memos;
  int Top = 0;
  for (const auto& C : Cases) {
    auto* Memo = new TMemo(Form);
    Memo->Name = u"mmo" + UnicodeString::FromUtf8(std::to_string(Memos.size()));
    Memo->AccessibleName = C.Name;
    Memo->SetParent(Form);
    Memo->SetBounds(0, Top, 300, 50);
    Top += 50;
    Memos.push_back(Memo);
  }
  Form->Show();
  Native.ProcessEvents();
  for (std::size_t I = 0; I < Memos.size(); ++I) {
    SCOPED_TRACE(Memos[I]->Name.ToUtf8());
    EXPECT_EQ(Native.AccessibleName(*Memos[I]), UnicodeString(Cases[I].Read));
  }
  delete Form;
}

}  // namespace
