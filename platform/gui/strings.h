#pragma once

#include <vector>

#include "platform/rtl/object.h"
#include "platform/rtl/unicode_string.h"

// A list of lines. Add appends and returns the new line's index; lines only
// accumulate until deleted or cleared, with no limit on their number.
class TStrings : public TObject {
public:
  virtual int Count() const = 0;
  virtual UnicodeString Get(int Index) const = 0;
  virtual void Insert(int Index, const UnicodeString& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  virtual int Add(const UnicodeString& S) {
    const int Index = Count();
    Insert(Index, S);
    return Index;
  }
  UnicodeString operator[](int Index) const { return Get(Index); }
  // The lines joined, each followed by a line break.
  UnicodeString Text() const;

protected:
  // Raises the list's Exception unless 0 <= Index <= Last.
  static void CheckIndex(int Index, int Last);
};

// TStrings held in memory.
class TStringList : public TStrings {
public:
  int Count() const override { return static_cast<int>(FLines.size()); }
  UnicodeString Get(int Index) const override;
  void Insert(int Index, const UnicodeString& S) override;
  void Delete(int Index) override;
  void Clear() override { FLines.clear(); }

private:
  std::vector<UnicodeString> FLines;
};
