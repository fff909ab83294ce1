#include "platform/gui/strings.h"

#include <gtest/gtest.h>

#include "platform/gui/form.h"
#include "platform/gui/memo.h"
#include "platform/rtl/exception.h"

namespace {

TEST(Strings, AddAppendsAndReturnsTheIndex) {
  TStringList L;
  EXPECT_EQ(0, L.Add(u"first"));
  EXPECT_EQ(1, L.Add(u""));
  EXPECT_EQ(2, L.Add(u"thïrd 😀"));
  EXPECT_EQ(3, L.Count());
  EXPECT_EQ(UnicodeString(u"first"), L[0]);
  EXPECT_EQ(UnicodeString(u"thïrd 😀"), L[2]);
  EXPECT_EQ(UnicodeString(u"first\r\n\r\nthïrd 😀\r\n"), L.Text());
}

TEST(Strings, ManyLinesAreAllKept) {
  TForm Form(nullptr);
  TMemo Memo(&Form);
  for (int I = 0; I < 20000; ++I) {
    UnicodeString Line;
    Line.sprintf(u"line %d", I);
    ASSERT_EQ(I, Memo.Lines->Add(Line));
  }
  EXPECT_EQ(20000, Memo.Lines->Count());
  EXPECT_EQ(UnicodeString(u"line 19999"), Memo.Lines->Get(19999));
}

TEST(Strings, IndexOutOfBoundsRaises) {
  TStringList L;
  L.Add(u"x");
  EXPECT_THROW(L.Get(1), Exception);
  EXPECT_THROW(L.Get(-1), Exception);
  EXPECT_THROW(L.Insert(3, u"y"), Exception);
  EXPECT_THROW(L.Delete(1), Exception);
  L.Delete(0);
  EXPECT_EQ(0, L.Count());
}

}  // namespace
