#pragma once

#include "platform/rtl/object.h"

// A method bound to an object: two pointers, no allocation, one indirect call.
// Bind with TEvent<...>::Of<&TClass::Method>(object). An empty event does nothing
// when tested with operator bool; calling an empty event is a programming error.
template <class... Args>
class TEvent {
public:
  TEvent() = default;

  template <auto Method, class T>
  static TEvent Of(T* Object) {
    return TEvent(Object, [](void* Data, Args... A) { (static_cast<T*>(Data)->*Method)(A...); });
  }

  explicit operator bool() const { return FCode != nullptr; }
  void operator()(Args... A) const { FCode(FData, A...); }

  friend bool operator==(const TEvent& L, const TEvent& R) { return L.FData == R.FData && L.FCode == R.FCode; }

private:
  using TCode = void (*)(void*, Args...);
  TEvent(void* Data, TCode Code) : FData(Data), FCode(Code) {}

  void* FData = nullptr;
  TCode FCode = nullptr;
};

// The event of a click and of most other notifications: the sender only.
using TNotifyEvent = TEvent<TObject*>;
