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

}  // namespace

// The memo's lines: kept here until the native box exists, then read from and
// written to its text.
class TMemo::TMemoLines final : public TStrings {
public:
  explicit TMemoLines(TMemo& Memo) : FMemo(Memo) {}

  int Count() const override { return static_cast<int>(Current().size()); }
  UnicodeString Get(int Index) const override {
    const auto Lines = Current();
    Check(Index, static_cast<int>(Lines.size()) - 1);
    return Lines[static_cast<std::size_t>(Index)];
  }
  void Insert(int Index, const UnicodeString& S) override {
    auto Lines = Current();
    Check(Index, static_cast<int>(Lines.size()));
    TMemoPeer* Peer = FMemo.MemoPeer();
    if (Peer && Index == static_cast<int>(Lines.size())) {
      // Appending goes to the end of the text, as typing there would, so that
      // the log is not rewritten each time a line is added.
      const UnicodeString Text = Peer->Text();
      const bool NeedsBreak = !Text.IsEmpty() && Text.Data().back() != u'\n' && Text.Data().back() != u'\r';
      Peer->AppendText(NeedsBreak ? UnicodeString(u"\r\n") + S : S);
      return;
    }
    Lines.insert(Lines.begin() + Index, S);
    Store(std::move(Lines));
  }
  void Delete(int Index) override {
    auto Lines = Current();
    Check(Index, static_cast<int>(Lines.size()) - 1);
    Lines.erase(Lines.begin() + Index);
    Store(std::move(Lines));
  }
  void Clear() override { Store({}); }

  // The text to give a new native box, and to take back when it goes.
  UnicodeString Text() const { return JoinLines(FLines); }
  void TakeText(const UnicodeString& Text) { FLines = SplitLines(Text.Data()); }

private:
  std::vector<UnicodeString> Current() const {
    if (TMemoPeer* Peer = FMemo.MemoPeer()) return SplitLines(Peer->Text().Data());
    return FLines;
  }
  void Store(std::vector<UnicodeString> Lines) {
    if (TMemoPeer* Peer = FMemo.MemoPeer())
      Peer->SetText(JoinLines(Lines));
    else
      FLines = std::move(Lines);
  }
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
