/*
 * Swaps descriptor 2 for a pipe's write end, then restores it and drains the pipe.
 */
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/standard_error.h"

TStandardErrorCapture::TStandardErrorCapture() {
  int Ends[2];
  if (pipe(Ends) != 0) throw std::runtime_error("cannot make a pipe for standard error");
  std::fflush(stderr);
  FSaved = dup(STDERR_FILENO);
  dup2(Ends[1], STDERR_FILENO);
  // Descriptor 2 must be the only write end left here, or the read loop in Take would wait
  // forever.
  close(Ends[1]);
  FRead = Ends[0];
}

std::string TStandardErrorCapture::Take() {
  // A negative read end marks a finished capture.
  if (FRead < 0) return {};
  std::fflush(stderr);
  dup2(FSaved, STDERR_FILENO);
  close(FSaved);
  FSaved = -1;
  // The write end is closed now: the pipe reads to its end.
  std::string Text;
  char Buffer[4096];
  for (ssize_t N; (N = read(FRead, Buffer, sizeof Buffer)) > 0;) Text.append(Buffer, static_cast<std::size_t>(N));
  close(FRead);
  FRead = -1;
  return Text;
}
