#pragma once

#include <memory>

// Restricts the processors this process may run on to the first Count of those
// it may use now, as a user's affinity setting would; undone when it goes.
// Allowed() is false when the system has too few or refuses.
class TAllowedProcessors {
public:
  explicit TAllowedProcessors(unsigned Count);
  ~TAllowedProcessors();
  TAllowedProcessors(const TAllowedProcessors&) = delete;
  TAllowedProcessors& operator=(const TAllowedProcessors&) = delete;
  bool Allowed() const { return FAllowed; }

private:
  struct TSaved;
  std::unique_ptr<TSaved> FSaved;
  bool FAllowed = false;
};
