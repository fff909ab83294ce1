#include <sched.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <string>

#include "platform/rtl/process.h"

namespace {

// The target of /proc/self/exe, however long; empty where the kernel does not
// give it: it refuses a path longer than PATH_MAX (ENAMETOOLONG).
std::string ExecutableLink() {
  for (std::size_t Size = 256; Size <= (std::size_t{1} << 20); Size *= 2) {
    std::string Path(Size, '\0');
    const ssize_t N = readlink("/proc/self/exe", Path.data(), Size);
    if (N < 0) return {};
    // A result that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(N) < Size) {
      Path.resize(static_cast<std::size_t>(N));
      return Path;
    }
  }
  return {};
}

// The path the program was started by, as given to exec (relative, perhaps).
std::string ExecutedPath() {
  const auto* Path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return Path ? Path : "";
}

}  // namespace

const char16_t PathSeparators[] = u"/";

UnicodeString ExecutableBaseName() {
  return ProgramNameFromPaths({UnicodeString::FromUtf8(ExecutableLink()), UnicodeString::FromUtf8(ExecutedPath())});
}
