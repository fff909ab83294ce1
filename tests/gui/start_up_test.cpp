// The program's start when its main form cannot be made.
#include <gtest/gtest.h>

#include "entry/start_up.h"
#include "platform/gui/application.h"
#include "platform/gui/form.h"
#include "platform/rtl/exception.h"
#include "tests/native_access/native_access.h"

namespace {

// Forms whose construction fails, for the start-up sequence.
class TMissingDescriptionForm : public TForm {
public:
  // The throw comes after the TForm base is built with its owner, so unwinding has a finished base
  // to destroy; the component count in ExpectFailedStartUp checks that nothing of it stays with
  // Application.
  explicit TMissingDescriptionForm(TComponent* AOwner) : TForm(AOwner) {
    throw Exception(u"Resource TMISSINGDESCRIPTIONFORM not found");
  }
};
class TThrowsIntForm : public TForm {
public:
  // An int matches no handler for Exception and brings no message of its own.
  explicit TThrowsIntForm(TComponent* AOwner) : TForm(AOwner) { throw 42; }
};

template <class TFormClass>
void ExpectFailedStartUp(const char16_t* ExpectedText) {
  TNativeAccess& Native = TNativeAccess::Get();
  // Starting from a non-null value makes the null check below prove that StartUp cleared the
  // pointer; it is only compared, never dereferenced here.
  TFormClass* Global = reinterpret_cast<TFormClass*>(&Native);  // anything but null
  const int ComponentsBefore = Application->ComponentCount();
  EXPECT_EQ(1, StartUp<TFormClass>(Global));
  EXPECT_EQ(nullptr, Global);
  EXPECT_EQ(ComponentsBefore, Application->ComponentCount()) << "a half-built form was left behind";
  Native.ProcessEvents();
  // Taking the boxes also removes them, so the second start counts its own one, not two.
  const auto Boxes = Native.TakeBoxesSeen();
  // Stops this helper before Boxes[0] is read from an empty list.
  ASSERT_EQ(1u, Boxes.size());
  EXPECT_EQ(UnicodeString(ExpectedText), Boxes[0].Text);
  EXPECT_TRUE(Boxes[0].ErrorIcon);
}

TEST(StartUp, AFailedStartShowsOneBoxAndEndsWithStatus1) {
  {
    SCOPED_TRACE("an Exception from construction");
    ExpectFailedStartUp<TMissingDescriptionForm>(u"Resource TMISSINGDESCRIPTIONFORM not found");
  }
  {
    SCOPED_TRACE("a value that is not an Exception");
    ExpectFailedStartUp<TThrowsIntForm>(u"");
  }
  EXPECT_FALSE(Application->Terminated());
}

}  // namespace
