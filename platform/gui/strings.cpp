#include "platform/gui/strings.h"

#include "platform/rtl/exception.h"

namespace {
[[noreturn]] void OutOfBounds(int Index) {
  UnicodeString Message;
  Message.sprintf(u"List index out of bounds (%d)", Index);
  throw Exception(Message);
}
}  // namespace

UnicodeString TStrings::Text() const {
  UnicodeString Out;
  for (int I = 0; I < Count(); ++I) Out += Get(I) + u"\r\n";
  return Out;
}

UnicodeString TStringList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) OutOfBounds(Index);
  return FLines[static_cast<std::size_t>(Index)];
}

void TStringList::Insert(int Index, const UnicodeString& S) {
  if (Index < 0 || Index > Count()) OutOfBounds(Index);
  FLines.insert(FLines.begin() + Index, S);
}

void TStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) OutOfBounds(Index);
  FLines.erase(FLines.begin() + Index);
}
