#include "platform/gui/memo.h"

#include "platform/rtl/exception.h"

namespace {

// Splits text into lines at "\r\n", "\n" or "\r"; a break at the very end
// ends the last line and starts no new one.
std::vector<UnicodeString> SplitLines(const std::u16string& Text) {
  std::vector<UnicodeString> Lines;
  std::size_t Start = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != u'\r' && Text[I] != u'\n') continue;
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

// The number of lines SplitLines finds, without building them.
int CountLines(const std::u16string& Text) {
  int Count = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != u'\r' && Text[I] != u'\n') continue;
    if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
    ++Count;
  }
  const bool OpenLastLine = !Text.empty() && Text.back() != u'\n' && Text.back() != u'\r';
  return Count + (OpenLastLine ? 1 : 0);
}

}  // namespace

// The memo's lines: kept here until the native box exists, then read from and
// written to its text.
class TMemo::TMemoLines final : public TStrings {
public:
  explicit TMemoLines(TMemo& Memo) : FMemo(Memo) {}

  int Count() const override {
    if (TMemoPeer* Peer = FMemo.MemoPeer()) return Peer->LineCount();
    return static_cast<int>(FLines.size());
  }
  UnicodeString Get(int Index) const override {
    if (TMemoPeer* Peer = FMemo.MemoPeer()) {
      const auto Lines = SplitLines(Peer->Text().Data());
      Check(Index, static_cast<int>(Lines.size()) - 1);
      return Lines[static_cast<std::size_t>(Index)];
    }
    Check(Index, static_cast<int>(FLines.size()) - 1);
    return FLines[static_cast<std::size_t>(Index)];
  }
  // Appending goes to the end of the text, as typing there would, so that the
  // log is not rewritten each time a line is added; the text is read once.
  int Add(const UnicodeString& S) override {
    TMemoPeer* Peer = FMemo.MemoPeer();
    if (!Peer) return TStrings::Add(S);
    const UnicodeString Text = Peer->Text();
    const int Index = CountLines(Text.Data());
    const bool NeedsBreak = !Text.IsEmpty() && Text.Data().back() != u'\n' && Text.Data().back() != u'\r';
    Peer->AppendText(NeedsBreak ? UnicodeString(u"\r\n") + S : S);
    return Index;
  }
  void Insert(int Index, const UnicodeString& S) override {
    TMemoPeer* Peer = FMemo.MemoPeer();
    if (!Peer) {
      Check(Index, static_cast<int>(FLines.size()));
      FLines.insert(FLines.begin() + Index, S);
      return;
    }
    const int Lines = Peer->LineCount();
    Check(Index, Lines);
    if (Index == Lines) {
      const bool NeedsBreak = Lines > 0 && !Peer->EndsWithLineBreak();
      Peer->AppendText(NeedsBreak ? UnicodeString(u"\r\n") + S : S);
      return;
    }
    auto All = SplitLines(Peer->Text().Data());
    All.insert(All.begin() + Index, S);
    Peer->SetText(JoinLines(All));
  }
  void Delete(int Index) override {
    if (TMemoPeer* Peer = FMemo.MemoPeer()) {
      auto All = SplitLines(Peer->Text().Data());
      Check(Index, static_cast<int>(All.size()) - 1);
      All.erase(All.begin() + Index);
      Peer->SetText(JoinLines(All));
      return;
    }
    Check(Index, static_cast<int>(FLines.size()) - 1);
    FLines.erase(FLines.begin() + Index);
  }
  void Clear() override {
    if (TMemoPeer* Peer = FMemo.MemoPeer())
      Peer->SetText(UnicodeString());
    else
      FLines.clear();
  }

  // The text to give a new native box, and to take back when it goes.
  UnicodeString Text() const { return JoinLines(FLines); }
  void TakeText(const UnicodeString& Text) { FLines = SplitLines(Text.Data()); }

private:
  static void Check(int Index, int Max) {
    if (Index < 0 || Index > Max) {
      UnicodeString Message;
      Message.sprintf(u"List index out of bounds (%d)", Index);
      throw Exception(Message);
    }
  }

  TMemo& FMemo;
  std::vector<UnicodeString> FLines;
};

int TMemoPeer::LineCount() const { return CountLines(Text().Data()); }

bool TMemoPeer::EndsWithLineBreak() const {
  const UnicodeString T = Text();
  return !T.IsEmpty() && (T.Data().back() == u'\n' || T.Data().back() == u'\r');
}

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner), FLines(std::make_unique<TMemoLines>(*this)), Lines(FLines.get()) {
  Color = clWindow;
}

TMemo::~TMemo() { DestroyPeer(); }

std::unique_ptr<TControlPeer> TMemo::CreatePeer(TControlPeer& ParentPeer) {
  return Backend::CreateMemoPeer(*this, ParentPeer);
}

void TMemo::InitializePeer() {
  TWinControl::InitializePeer();
  MemoPeer()->SetText(FLines->Text());
}

void TMemo::DestroyPeer() {
  if (TMemoPeer* Peer = MemoPeer()) FLines->TakeText(Peer->Text());
  TWinControl::DestroyPeer();
}
