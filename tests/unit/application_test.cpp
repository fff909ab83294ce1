#include "platform/gui/application.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/button.h"
#include "platform/gui/memo.h"

namespace {

// Records, while it is being built, what the application's global held.
class TProbeForm : public TForm {
public:
  static TProbeForm* Global;
  static bool GlobalWasThis;
  static bool Fail;
  explicit TProbeForm(TComponent* AOwner) : TForm(AOwner) {
    GlobalWasThis = Global == this;
    if (Fail) throw Exception(u"the window's description is broken");
  }
};
TProbeForm* TProbeForm::Global = nullptr;
bool TProbeForm::GlobalWasThis = false;
bool TProbeForm::Fail = false;

TEST(CreateForm, StoresTheFormBeforeItsConstructorRunsAndOwnsIt) {
  const int Before = Application->ComponentCount();
  TProbeForm::Fail = false;
  Application->CreateForm<TProbeForm>(&TProbeForm::Global);
  ASSERT_NE(nullptr, TProbeForm::Global);
  EXPECT_TRUE(TProbeForm::GlobalWasThis);
  EXPECT_EQ(Before + 1, Application->ComponentCount());
  EXPECT_EQ(Application, TProbeForm::Global->Owner());
  EXPECT_EQ(TProbeForm::Global, Application->MainForm()) << "the first form created is the main form";

  TProbeForm* Second = nullptr;
  Application->CreateForm<TProbeForm>(&Second);
  EXPECT_EQ(TProbeForm::Global, Application->MainForm());
  delete Second;
  delete TProbeForm::Global;
  EXPECT_EQ(nullptr, Application->MainForm());
  EXPECT_EQ(Before, Application->ComponentCount());
}

TEST(CreateForm, AFailedConstructionLeavesNothingAndPassesTheException) {
  const int Before = Application->ComponentCount();
  TProbeForm::Fail = true;
  TProbeForm::Global = nullptr;
  try {
    Application->CreateForm<TProbeForm>(&TProbeForm::Global);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(UnicodeString(u"the window's description is broken"), E.Message);
  }
  EXPECT_TRUE(TProbeForm::GlobalWasThis) << "stored before the constructor ran";
  EXPECT_EQ(nullptr, TProbeForm::Global);
  EXPECT_EQ(Before, Application->ComponentCount());
  EXPECT_EQ(nullptr, Application->MainForm());
}

TEST(Application, TitleIsTheExecutablesName) {
  EXPECT_EQ(UnicodeString(u"gui_core_tests"), Application->Title());
}

}  // namespace

namespace {

class TClicks : public TObject {
public:
  void Clicked(TObject*) { ++Count; }
  void Raises(TObject*) {
    ++Count;
    throw EAbort();
  }
  int Count = 0;
};

// A form's keys and clicks as the backends report them: the form takes Tab,
// Enter and its accelerators, nothing else, and once the application is
// terminating it takes them and runs nothing.
TEST(NativeInput, TheFormTakesItsKeysAndRunsNothingOnceTheApplicationTerminates) {
  TForm Form(nullptr);
  auto* Button = new TButton(&Form);
  Button->SetParent(&Form);
  Button->SetCaption(u"&Go");
  auto* Log = new TMemo(&Form);
  Log->SetParent(&Form);
  TClicks Clicks;
  Button->OnClick = TNotifyEvent::Of<&TClicks::Clicked>(&Clicks);
  Form.NativeFocusChanged(Log);

  struct TCase {
    std::uint16_t Key;
    TShiftState Shift;
    bool Used;
    int Clicks;
  };
  const TCase Running[] = {
      {'G', {ssAlt}, true, 1},  {'G', {}, false, 0},       {'X', {ssAlt}, false, 0}, {vkTab, {}, true, 0},
      {'G', {ssCtrl}, false, 0}, {0x1B, {}, false, 0}, {u'é', {ssAlt}, false, 0},
  };
  for (const TCase& C : Running) {
    SCOPED_TRACE("key " + std::to_string(C.Key));
    Clicks.Count = 0;
    Form.NativeFocusChanged(Log);
    EXPECT_EQ(C.Used, Form.NativeKey(C.Key, C.Shift));
    EXPECT_EQ(C.Clicks, Clicks.Count);
  }
  // A handler that raises: the key was used all the same, and nothing escapes.
  Button->OnClick = TNotifyEvent::Of<&TClicks::Raises>(&Clicks);
  Clicks.Count = 0;
  EXPECT_TRUE(Form.NativeKey('G', {ssAlt}));
  Button->NativeClick();
  EXPECT_EQ(2, Clicks.Count);

  Application->Terminate();
  Clicks.Count = 0;
  Form.NativeFocusChanged(Log);
  EXPECT_TRUE(Form.NativeKey('G', {ssAlt})) << "a form's key went on to its control while the application ends";
  EXPECT_TRUE(Form.NativeKey('G', {})) << "a letter reached the log while the application ends";
  EXPECT_FALSE(Form.NativeKey(0x1B, {})) << "a key that is not the form's was taken";
  Button->NativeClick();
  EXPECT_EQ(0, Clicks.Count) << "a handler ran while the application ends";
}

}  // namespace
