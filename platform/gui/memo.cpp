#include "platform/gui/memo.h"

namespace {

bool IsBreak(char16_t C) { return C == u'\r' || C == u'\n'; }

// Splits text into lines at "\r\n", "\n" or "\r"; a break at the very end
// ends the last line and starts no new one.
std::vector<UnicodeString> SplitLines(const std::u16string& Text) {
  std::vector<UnicodeString> Lines;
  std::size_t Start = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (!IsBreak(Text[I])) continue;
    Lines.emplace_back(Text.substr(Start, I - Start));
    if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
    Start = I + 1;
  }
  if (Start < Text.size()) Lines.emplace_back(Text.substr(Start));
  return Lines;
}

UnicodeString JoinLines(const std::vector<UnicodeString>& Lines) {
  std::u16string Text;
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    if (I > 0) Text += u"\r\n";
    Text += Lines[I].Data();
  }
  return UnicodeString(std::move(Text));
}

// The line breaks in Text: "\r\n" is one.
int CountBreaks(const std::u16string& Text) {
  int Count = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (!IsBreak(Text[I])) continue;
    if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
    ++Count;
  }
  return Count;
}

}  // namespace

void TLineCounter::Reset(const std::u16string& Text) {
  FBreaks = CountBreaks(Text);
  FEmpty = Text.empty();
  FLast = FEmpty ? 0 : Text.back();
}

void TLineCounter::Append(const std::u16string& Text) {
  if (Text.empty()) return;
  // A "\r" at the end and a "\n" at the start become one break.
  const bool Joins = !FEmpty && FLast == u'\r' && Text.front() == u'\n';
  FBreaks += CountBreaks(Text) - (Joins ? 1 : 0);
  FEmpty = false;
  FLast = Text.back();
}

int TLineCounter::Lines() const { return FBreaks + (FEmpty || EndsWithBreak() ? 0 : 1); }

void TMemoryMemoPeer::SetText(const UnicodeString& Text) {
  FText = Text.Data();
  FCounter.Reset(FText);
}

void TMemoryMemoPeer::AppendText(const UnicodeString& Text) {
  FText += Text.Data();
  FCounter.Append(Text.Data());
}

// The memo's lines, read from and written to the text's keeper. Appending goes
// to the end of the text, as typing there would: the log is never rewritten
// when a line is added, and a line costs what it costs.
class TMemo::TMemoLines final : public TStrings {
public:
  explicit TMemoLines(TMemo& Memo) : FMemo(Memo) {}

  int Count() const override { return Text().LineCount(); }
  UnicodeString Get(int Index) const override {
    const auto All = SplitLines(Text().Text().Data());
    CheckIndex(Index, static_cast<int>(All.size()) - 1);
    return All[static_cast<std::size_t>(Index)];
  }
  int Add(const UnicodeString& S) override {
    TMemoPeer& T = Text();
    const int Index = T.LineCount();
    T.AppendText(Index > 0 && !T.EndsWithLineBreak() ? UnicodeString(u"\r\n") + S : S);
    return Index;
  }
  void Insert(int Index, const UnicodeString& S) override {
    CheckIndex(Index, Count());
    if (Index == Count()) {
      Add(S);
      return;
    }
    auto All = SplitLines(Text().Text().Data());
    All.insert(All.begin() + Index, S);
    Text().SetText(JoinLines(All));
  }
  void Delete(int Index) override {
    auto All = SplitLines(Text().Text().Data());
    CheckIndex(Index, static_cast<int>(All.size()) - 1);
    All.erase(All.begin() + Index);
    Text().SetText(JoinLines(All));
  }
  void Clear() override { Text().SetText(UnicodeString()); }

private:
  TMemoPeer& Text() const { return FMemo.TextPeer(); }

  TMemo& FMemo;
};

TMemo::TMemo(TComponent* AOwner)
    : TWinControl(AOwner), FLines(std::make_unique<TMemoLines>(*this)), Lines(FLines.get()) {
  Color = clWindow;
}

TMemo::~TMemo() { DestroyPeer(); }

std::unique_ptr<TControlPeer> TMemo::CreatePeer(TControlPeer* ParentPeer) {
  return Backend::CreateMemoPeer(*this, *ParentPeer);
}

// The text moves to the native box when it is made, and back when it goes.
void TMemo::InitializePeer() {
  TWinControl::InitializePeer();
  TextPeer().SetText(FOffScreen.Text());
  FOffScreen.SetText(UnicodeString());
}

void TMemo::DestroyPeer() {
  if (Peer()) FOffScreen.SetText(TextPeer().Text());
  TWinControl::DestroyPeer();
}
