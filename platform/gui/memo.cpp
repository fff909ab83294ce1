#include "platform/gui/memo.h"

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

bool EndsWithBreak(const std::u16string& Text) {
  return !Text.empty() && (Text.back() == u'\n' || Text.back() == u'\r');
}

// The number of lines SplitLines finds, without building them.
int CountLines(const std::u16string& Text) {
  int Count = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != u'\r' && Text[I] != u'\n') continue;
    if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
    ++Count;
  }
  return Count + (Text.empty() || EndsWithBreak(Text) ? 0 : 1);
}

}  // namespace

// The memo's lines: kept in a list until the native box exists, then read from
// and written to its text.
class TMemo::TMemoLines final : public TStrings {
public:
  explicit TMemoLines(TMemo& Memo) : FMemo(Memo) {}

  int Count() const override {
    if (TMemoPeer* Peer = FMemo.MemoPeer()) return Peer->LineCount();
    return FLines.Count();
  }
  UnicodeString Get(int Index) const override {
    TMemoPeer* Peer = FMemo.MemoPeer();
    if (!Peer) return FLines.Get(Index);
    const auto Lines = SplitLines(Peer->Text().Data());
    CheckIndex(Index, static_cast<int>(Lines.size()) - 1);
    return Lines[static_cast<std::size_t>(Index)];
  }
  // Reads the text once.
  int Add(const UnicodeString& S) override {
    TMemoPeer* Peer = FMemo.MemoPeer();
    if (!Peer) return FLines.Add(S);
    const UnicodeString Text = Peer->Text();
    Append(*Peer, !Text.IsEmpty() && !EndsWithBreak(Text.Data()), S);
    return CountLines(Text.Data());
  }
  void Insert(int Index, const UnicodeString& S) override {
    TMemoPeer* Peer = FMemo.MemoPeer();
    if (!Peer) return FLines.Insert(Index, S);
    const int Lines = Peer->LineCount();
    CheckIndex(Index, Lines);
    if (Index == Lines) return Append(*Peer, Lines > 0 && !Peer->EndsWithLineBreak(), S);
    auto All = SplitLines(Peer->Text().Data());
    All.insert(All.begin() + Index, S);
    Peer->SetText(JoinLines(All));
  }
  void Delete(int Index) override {
    TMemoPeer* Peer = FMemo.MemoPeer();
    if (!Peer) return FLines.Delete(Index);
    auto All = SplitLines(Peer->Text().Data());
    CheckIndex(Index, static_cast<int>(All.size()) - 1);
    All.erase(All.begin() + Index);
    Peer->SetText(JoinLines(All));
  }
  void Clear() override {
    if (TMemoPeer* Peer = FMemo.MemoPeer())
      Peer->SetText(UnicodeString());
    else
      FLines.Clear();
  }

  // The text to give a new native box, and to take back when it goes.
  UnicodeString Text() const {
    std::vector<UnicodeString> All;
    for (int I = 0; I < FLines.Count(); ++I) All.push_back(FLines.Get(I));
    return JoinLines(All);
  }
  void TakeText(const UnicodeString& Text) {
    FLines.Clear();
    for (const UnicodeString& Line : SplitLines(Text.Data())) FLines.Add(Line);
  }

private:
  // Appending goes to the end of the text, as typing there would, so that the
  // log is not rewritten each time a line is added.
  static void Append(TMemoPeer& Peer, bool NeedsBreak, const UnicodeString& S) {
    Peer.AppendText(NeedsBreak ? UnicodeString(u"\r\n") + S : S);
  }

  TMemo& FMemo;
  TStringList FLines;
};

int TMemoPeer::LineCount() const { return CountLines(Text().Data()); }

bool TMemoPeer::EndsWithLineBreak() const { return EndsWithBreak(Text().Data()); }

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
