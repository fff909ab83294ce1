#pragma once

// Root of the class hierarchy: every component, control and exception is a TObject.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};
