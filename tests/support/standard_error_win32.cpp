/*
 * Redirects standard error into a pipe through the C runtime's descriptors, then restores it and
 * drains the pipe.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/standard_error.h"

TStandardErrorCapture::TStandardErrorCapture() {
  int Ends[2];
  // Binary mode keeps line ends untranslated, so a test compares plain "\n".
  if (_pipe(Ends, 64 * 1024, _O_BINARY) != 0) throw std::runtime_error("cannot make a pipe for standard error");
  std::fflush(stderr);
  FSaved = _dup(_fileno(stderr));
  _dup2(Ends[1], _fileno(stderr));
  _close(Ends[1]);
  FRead = Ends[0];
}

std::string TStandardErrorCapture::Take() {
  // After an explicit Take, the destructor's call stops here and closes nothing twice.
  if (FRead < 0) return {};
  std::fflush(stderr);
  _dup2(FSaved, _fileno(stderr));
  _close(FSaved);
  FSaved = -1;
  // The write end is closed now: the pipe reads to its end.
  std::string Text;
  char Buffer[4096];
  for (int N; (N = _read(FRead, Buffer, sizeof Buffer)) > 0;) Text.append(Buffer, static_cast<std::size_t>(N));
  _close(FRead);
  FRead = -1;
  return Text;
}
