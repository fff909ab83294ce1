#include "platform/gui/application.h"

#include <gtest/gtest.h>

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
