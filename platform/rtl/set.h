#pragma once

#include <initializer_list>

// A set of the values of a small enumeration, as a bit mask.
template <class E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Values) {
    for (E V : Values) FBits |= Bit(V);
  }
  constexpr bool Contains(E V) const { return (FBits & Bit(V)) != 0; }
  constexpr TSet& Include(E V) {
    FBits |= Bit(V);
    return *this;
  }
  constexpr TSet& Exclude(E V) {
    FBits &= ~Bit(V);
    return *this;
  }
  constexpr bool IsEmpty() const { return FBits == 0; }
  friend constexpr bool operator==(TSet, TSet) = default;

private:
  static constexpr unsigned Bit(E V) { return 1u << static_cast<unsigned>(V); }
  unsigned FBits = 0;
};
