/*
 * Joins and edits lists of lines; each index is checked before the vector is touched, so a bad one
 * throws and changes nothing.
 */
#include "platform/gui/strings.h"

#include "platform/rtl/exception.h"

void TStrings::CheckIndex(int Index, int Last) {
  if (Index >= 0 && Index <= Last) return;
  UnicodeString Message;
  Message.sprintf(u"List index out of bounds (%d)", Index);
  throw Exception(Message);
}

UnicodeString TStrings::Text() const {
  UnicodeString Out;
  for (int I = 0; I < Count(); ++I) Out += Get(I) + u"\r\n";
  return Out;
}

UnicodeString TStringList::Get(int Index) const {
  CheckIndex(Index, Count() - 1);
  return FLines[static_cast<std::size_t>(Index)];
}

void TStringList::Insert(int Index, const UnicodeString& S) {
  // Count() itself is allowed here: Add inserts there to append.
  CheckIndex(Index, Count());
  FLines.insert(FLines.begin() + Index, S);
}

void TStringList::Delete(int Index) {
  // When empty, Last is -1, so every index throws.
  CheckIndex(Index, Count() - 1);
  FLines.erase(FLines.begin() + Index);
}
