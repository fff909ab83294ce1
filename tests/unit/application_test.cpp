#include "platform/gui/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/application_testing.h"
#include "platform/gui/button.h"
#include "platform/gui/dispatch.h"
#include "platform/gui/memo.h"
#include "platform/rtl/process.h"
#include "tests/support/standard_error.h"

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

TEST(Application, TitleIsTheExecutablesName) { EXPECT_EQ(UnicodeString(u"gui_core_tests"), Application->Title()); }

// The forms beside the main one: owned by the application, by the main form, by
// no one. Closing one of them goes on, and destroying one leaves the main form
// the application's. (Closing the main form ends the application: the window's
// suite checks that.)
TEST(Forms, ClosingOrDestroyingAFormOtherThanTheMainOneLeavesTheApplicationAsItWas) {
  ASSERT_EQ(nullptr, Application->MainForm());
  ASSERT_FALSE(Application->Terminated());
  TForm* Main = nullptr;
  Application->CreateForm(&Main);
  ASSERT_EQ(Main, Application->MainForm());
  TForm* Second = nullptr;
  Application->CreateForm(&Second);
  const std::pair<const char*, TForm*> Others[] = {
      {"a form the application owns", Second},
      {"a form the main form owns", new TForm(Main)},
      {"a form no one owns", new TForm(nullptr)},
  };
  for (const auto& [Name, Form] : Others) {
    SCOPED_TRACE(Name);
    Form->Show();
    Form->Close();
    EXPECT_FALSE(Application->Terminated()) << "closing it ended the application";
    EXPECT_EQ(Main, Application->MainForm());
  }
  for (const auto& [Name, Form] : Others) {
    SCOPED_TRACE(Name);
    delete Form;
    EXPECT_EQ(Main, Application->MainForm()) << "destroying it made the application forget its main form";
  }
  EXPECT_FALSE(Application->Terminated());
  delete Main;
  EXPECT_EQ(nullptr, Application->MainForm());
}

class TClicks : public TObject {
public:
  void Clicked(TObject*) { ++Count; }
  void Raises(TObject*) {
    ++Count;
    throw EAbort();
  }
  int Count = 0;
};

// The accelerator keys are the letters A to Z and the digits 0 to 9, as their
// upper-case characters; no other key code.
TEST(AcceleratorKeys, AreTheLettersAndDigitsAndNoOtherKey) {
  struct TCase {
    std::uint16_t Key;
    bool Accelerator;
  };
  const TCase Edges[] = {
      {'A', true},       {'Z', true},
      {'0', true},       {'9', true},
      {'M', true},       {'5', true},
      {'@', false},      {'[', false},
      {'/', false},      {':', false},
      {'a', false},      {'z', false},
      {'`', false},      {'{', false},
      {0, false},        {vkTab, false},
      {vkReturn, false}, {vkSpace, false},
      {0x1B, false},     {u'é', false},
      {u'É', false},     {0xFF10, false} /* a full-width 0 */,
      {0xFFFF, false},
  };
  for (const TCase& C : Edges) EXPECT_EQ(C.Accelerator, IsAcceleratorKey(C.Key)) << "key " << C.Key;

  const std::u16string Accelerators = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::uint32_t> Wrong;
  for (std::uint32_t Key = 0; Key <= 0xFFFF; ++Key) {
    const bool Expected = Accelerators.find(static_cast<char16_t>(Key)) != std::u16string::npos;
    if (IsAcceleratorKey(static_cast<std::uint16_t>(Key)) != Expected) Wrong.push_back(Key);
  }
  EXPECT_TRUE(Wrong.empty()) << "keys taken or refused wrongly: " << ::testing::PrintToString(Wrong);
}

// Alt and each letter or digit clicks the control that has it as its accelerator
// (written either case in the caption); a key that is no accelerator clicks
// nothing, even where a caption marks it.
TEST(AcceleratorKeys, EachClicksTheControlThatHasIt) {
  TForm Form(nullptr);
  class TCounter : public TObject {
  public:
    void Clicked(TObject* Sender) { ++Clicks[Sender]; }
    std::map<TObject*, int> Clicks;
  } Counter;
  const std::u16string Marked = u"abcdefghijklmnopqrstuvwxyz0123456789[@`{/:";
  std::map<char16_t, TButton*> Buttons;
  for (const char16_t Letter : Marked) {
    auto* Button = new TButton(&Form);
    Button->SetParent(&Form);
    Button->SetCaption(UnicodeString(u"&") + UnicodeString(std::u16string(1, Letter)));
    Button->OnClick = TNotifyEvent::Of<&TCounter::Clicked>(&Counter);
    Buttons[Letter] = Button;
  }
  for (const char16_t Letter : Marked) {
    const bool Small = Letter >= u'a' && Letter <= u'z';
    const auto Key = static_cast<std::uint16_t>(Small ? Letter - u'a' + u'A' : Letter);
    const bool Accelerator = Small || (Letter >= u'0' && Letter <= u'9');
    SCOPED_TRACE(::testing::Message() << "key " << Key);
    Counter.Clicks.clear();
    EXPECT_EQ(Accelerator, Form.NativeKey(Key, {ssAlt}));
    int Clicks = 0;
    for (const auto& [Sender, Count] : Counter.Clicks) Clicks += Count;
    EXPECT_EQ(Accelerator ? 1 : 0, Clicks) << "clicks on the form's controls";
    EXPECT_EQ(Accelerator ? 1 : 0, Counter.Clicks[Buttons[Letter]]);
  }
}

// The application terminates in these cases; the cases after them get it reset.
class NativeInput : public ::testing::Test {
protected:
  void TearDown() override { TApplicationTesting::Reset(*Application); }
};

// A form's keys and clicks as the backends report them: the form takes Tab,
// Enter and its accelerators, nothing else, and once the application is
// terminating it takes them and runs nothing.
TEST_F(NativeInput, TheFormTakesItsKeysAndRunsNothingOnceTheApplicationTerminates) {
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
      {'G', {ssAlt}, true, 1},   {'G', {}, false, 0},  {'X', {ssAlt}, false, 0},  {vkTab, {}, true, 0},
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

// A link to the application that records what reaches it.
class TRecordingLink final : public TApplicationLink {
public:
  bool Stopped() const noexcept override { return Stop; }
  void Failed(const std::exception_ptr& Error) noexcept override {
    try {
      std::rethrow_exception(Error);
    } catch (const Exception& E) {
      Failures.push_back(E.Message);
    } catch (...) {
      Failures.push_back(u"?");
    }
  }
  TCustomForm* MainForm() const noexcept override { return nullptr; }
  TFormWindowRole WindowRole(const TCustomForm&) const override { return {}; }
  void FormClosed(TCustomForm& Form) override { Closed.push_back(&Form); }
  void FormDestroyed(TCustomForm& Form) override { Destroyed.push_back(&Form); }
  bool Stop = false;
  std::vector<UnicodeString> Failures;
  std::vector<const TCustomForm*> Closed, Destroyed;
};

// The dispatcher asks the link registered with it, whoever that is, and no
// one else: whether an event may run and where its exception goes. With the
// core's default in place of the application, every event runs and a failure
// is written under the executable's name (the headless backend shows no box).
TEST(Dispatch, TheRegisteredLinkDecidesAndTheDefaultNeedsNoApplication) {
  struct TCase {
    const char* Name;
    bool Registered, Stop;
    int Runs;
    std::vector<UnicodeString> Failures;  // as the registered link records them
    std::string Printed;                  // on standard error
  };
  const TCase Cases[] = {
      {"a link that lets events run", true, false, 1, {u"it broke"}, ""},
      {"a link that stops them", true, true, 0, {}, ""},
      {"the default", false, false, 1, {}, ExecutableBaseName().ToUtf8() + ": it broke\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRecordingLink Recorder;
    Recorder.Stop = C.Stop;
    const TApplicationLinkRegistration Registered(C.Registered ? Recorder : DefaultApplicationLink());
    int Runs = 0;
    TStandardErrorCapture Capture;
    Dispatch([&] {
      ++Runs;
      throw Exception(u"it broke");
    });
    const std::string Printed = Capture.Take();
    EXPECT_EQ(C.Runs, Runs);
    EXPECT_EQ(C.Failures, Recorder.Failures);
    EXPECT_EQ(C.Printed, Printed);
  }
}

// A registration that goes takes its link out and brings back the newest of
// those still registered, or the one from before them all, in whatever order
// the registrations go: three of them, going in each of the six orders.
TEST(ApplicationLink, ARegistrationThatGoesBringsBackTheOneItReplaced) {
  TApplicationLink& Before = ApplicationLink();
  std::array<std::size_t, 3> Order{0, 1, 2};
  do {
    SCOPED_TRACE(::testing::Message() << "going in the order " << Order[0] << Order[1] << Order[2]);
    std::array<TRecordingLink, 3> Links;
    std::array<std::optional<TApplicationLinkRegistration>, 3> Registrations;
    for (std::size_t I = 0; I < 3; ++I) {
      Registrations[I].emplace(Links[I]);
      EXPECT_EQ(&Links[I], &ApplicationLink()) << "registration " << I << " did not take its place";
    }
    for (const std::size_t Going : Order) {
      Registrations[Going].reset();
      TApplicationLink* Expected = &Before;
      for (std::size_t I = 0; I < 3; ++I)
        if (Registrations[I]) Expected = &Links[I];
      EXPECT_EQ(Expected, &ApplicationLink()) << "after registration " << Going << " went";
    }
  } while (std::next_permutation(Order.begin(), Order.end()));
  EXPECT_EQ(&Before, &ApplicationLink());
}

// An application that goes leaves the link it replaced: no event or form
// reaches it afterwards.
TEST(ApplicationLink, AnApplicationThatGoesLeavesTheLinkItReplaced) {
  TRecordingLink Recorder;
  const TApplicationLinkRegistration Registered(Recorder);
  {
    TApplication Second;
    EXPECT_NE(&Recorder, &ApplicationLink()) << "the application did not register itself";
    Second.Terminate();
  }
  EXPECT_EQ(&Recorder, &ApplicationLink()) << "a destroyed application is still the core's link";
  int Runs = 0;
  Dispatch([&] {
    ++Runs;
    throw Exception(u"after the application went");
  });
  EXPECT_EQ(1, Runs);
  EXPECT_EQ(std::vector<UnicodeString>{u"after the application went"}, Recorder.Failures);
  const TCustomForm* Gone = nullptr;
  {
    TForm Form(nullptr);
    Gone = &Form;
    Form.Close();
  }
  EXPECT_EQ(std::vector<const TCustomForm*>{Gone}, Recorder.Closed) << "a form's close went elsewhere";
  EXPECT_EQ(std::vector<const TCustomForm*>{Gone}, Recorder.Destroyed) << "a form's end went elsewhere";
  EXPECT_NE(nullptr, Application) << "a second application took the program's one with it";
}

}  // namespace
