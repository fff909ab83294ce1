#include "platform/gui/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Lines as a reader counts them: "\r\n", "\n" and "\r" each end one; a break at
// the very end starts no new line.
int ReferenceLineCount(const std::u16string& Text) {
  int Lines = 0;
  bool InLine = false;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == u'\r' || Text[I] == u'\n') {
      ++Lines;
      InLine = false;
      if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
    } else {
      InLine = true;
    }
  }
  return Lines + (InLine ? 1 : 0);
}

TEST(Strings, AnOffScreenMemoCountsItsLinesAsItsTextHasThem) {
  // Every sequence of up to four appends of these pieces, a "\r" and a "\n"
  // that meet across two appends among them.
  const std::u16string Pieces[] = {u"a", u"\r", u"\n", u"\r\n"};
  std::vector<std::vector<int>> Steps{{}};
  for (std::size_t Length = 0; Length < 4; ++Length) {
    const std::size_t Known = Steps.size();
    for (std::size_t K = 0; K < Known; ++K)
      if (Steps[K].size() == Length)
        for (int P = 0; P < 4; ++P) {
          auto Next = Steps[K];
          Next.push_back(P);
          Steps.push_back(Next);
        }
  }
  for (const auto& Sequence : Steps) {
    TMemoryMemoPeer Memo;
    std::u16string Text;
    std::string Trace;
    for (int P : Sequence) {
      Memo.AppendText(UnicodeString(Pieces[P]));
      Text.insert(Text.end(), Pieces[P].begin(), Pieces[P].end());
      Trace.push_back(static_cast<char>('a' + P));  // a, b, c, d: the pieces in order
      ASSERT_EQ(ReferenceLineCount(Text), Memo.LineCount()) << Trace;
      ASSERT_EQ(!Text.empty() && (Text.back() == u'\r' || Text.back() == u'\n'), Memo.EndsWithLineBreak()) << Trace;
    }
    Memo.SetText(UnicodeString(Text));
    ASSERT_EQ(ReferenceLineCount(Text), Memo.LineCount()) << Trace << " set at once";
  }
}

TEST(Strings, AnOffScreenMemoKeepsItsLinesWhenItsBoxComesAndGoes) {
  TForm Form(nullptr);
  auto* Memo = new TMemo(&Form);
  Memo->SetParent(&Form);
  Memo->Lines->Add(u"one");
  Memo->Lines->Insert(0, u"zero");
  Memo->Lines->Add(u"two");
  Memo->Lines->Delete(1);
  Form.Show();  // the box is made, here a headless one, and takes the text
  EXPECT_EQ(2, Memo->Lines->Count());
  EXPECT_EQ(2, Memo->Lines->Add(u"three"));
  Memo->SetParent(nullptr);  // the box goes, the text stays
  ASSERT_EQ(3, Memo->Lines->Count());
  EXPECT_EQ(UnicodeString(u"zero"), Memo->Lines->Get(0));
  EXPECT_EQ(UnicodeString(u"two"), Memo->Lines->Get(1));
  EXPECT_EQ(UnicodeString(u"three"), Memo->Lines->Get(2));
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
