#pragma once

#include <string>

// What the process writes to its standard error (descriptor 2) while one of
// these lives, captured through a pipe instead of shown: from construction
// until Take, which puts the descriptor back and returns the text. A pipe holds
// what its buffer holds (64 KiB) before a write waits: room for the few lines a
// test captures. One at a time, on one thread.
class TStandardErrorCapture {
public:
  TStandardErrorCapture();
  ~TStandardErrorCapture() { Take(); }
  TStandardErrorCapture(const TStandardErrorCapture&) = delete;
  TStandardErrorCapture& operator=(const TStandardErrorCapture&) = delete;

  // Ends the capture; what was written since it began (empty the second time).
  std::string Take();

private:
  int FSaved = -1;  // the descriptor that standard error was
  int FRead = -1;   // the pipe's read end
};
