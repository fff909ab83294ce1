#pragma once

#include "platform/rtl/object.h"
#include "platform/rtl/unicode_string.h"

// The base class of the platform's exceptions: a message, nothing else.
class Exception : public TObject {
public:
  explicit Exception(UnicodeString AMessage) : Message(std::move(AMessage)) {}
  UnicodeString Message;
};

// Raised to end an operation silently: the message loop shows nothing for it.
class EAbort : public Exception {
public:
  EAbort() : Exception(u"Operation aborted") {}
};

// A value that cannot be converted or formatted as asked.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};
