// The cgroup reader on any /proc/self/cgroup and any cgroup files: what a
// container, a bind mount or another kernel may put there. The files are read
// by the real reader of system files, over system calls that the input decides.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/processors.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// One file as the system calls give it.
struct TFile {
  bool Missing = false, Regular = true;
  std::string Contents;
  std::optional<std::size_t> FailsAfter;  // bytes read before a read fails
  std::size_t Chunk = 4096;               // the most one read gives
};

// A part of the input: its first byte may say what kind of file it is, and the
// rest is what the file holds:
//   0x01           a missing file (also every file asked for after the last part)
//   0x02 TEXT      no regular file: a FIFO, a socket, a device, a folder
//   0x03 N TEXT    a read fails once N bytes are read
//   0x04 TEXT      TEXT repeated to exactly the bound; 0x05: to a byte past it
//   TEXT           a regular file (read a few bytes at a time when TEXT is odd-sized)
TFile FileOf(const std::string& Part) {
  TFile File;
  const char Kind = Part.empty() ? '\0' : Part[0];
  const std::string Rest = Part.empty() ? "" : Part.substr(1);
  if (Part == "\x01") {
    File.Missing = true;
  } else if (Kind == '\x02') {
    File.Regular = false;
    File.Contents = Rest;
  } else if (Kind == '\x03' && !Rest.empty()) {
    File.FailsAfter = static_cast<unsigned char>(Rest[0]);
    File.Contents = Rest.substr(1);
  } else if ((Kind == '\x04' || Kind == '\x05') && !Rest.empty()) {
    const std::size_t Size = LongestSystemFile + (Kind == '\x05' ? 1 : 0);
    while (File.Contents.size() < Size) File.Contents.append(Rest);
    File.Contents.resize(Size);
  } else {
    File.Contents = Part;
    if (Part.size() % 2 == 1) File.Chunk = 1 + Part.size() % 7;
  }
  return File;
}

// The system calls over the files; each open gives a handle of its own, and
// every call is checked against what the handle allows.
struct TFakeSystem {
  std::map<int, std::pair<TFile, std::size_t>> Open;  // the file and how far it is read
  int NextHandle = 3;
  int Opened = 0;
  const TFile* Next = nullptr;  // the file the next open opens

  TFileCalls Calls() {
    return {
        .Open =
            [this](const std::string&) {
              FUZZ_CHECK(Next, "a second open for one file");
              const TFile* File = std::exchange(Next, nullptr);
              if (File->Missing) return -1;
              ++Opened;
              Open[NextHandle] = {*File, 0};
              return NextHandle++;
            },
        .IsRegular =
            [this](int Handle) {
              FUZZ_CHECK(Open.count(Handle) == 1, "a handle asked of that is not open");
              return Open[Handle].first.Regular;
            },
        .Read = [this](int Handle, char* Buffer, std::size_t Size) -> long {
          FUZZ_CHECK(Open.count(Handle) == 1, "a read of a handle that is not open");
          auto& [File, At] = Open[Handle];
          FUZZ_CHECK(File.Regular, "a read of what is no regular file");
          if (File.FailsAfter && At >= *File.FailsAfter) return -1;
          std::size_t N = std::min({Size, File.Chunk, File.Contents.size() - At});
          if (File.FailsAfter) N = std::min(N, *File.FailsAfter - At);
          // A read gives bytes, not a string: nothing to terminate.
          std::memcpy(Buffer, File.Contents.data() + At, N);  // NOLINT(bugprone-not-null-terminated-result)
          At += N;
          return static_cast<long>(N);
        },
        .Close = [this](int Handle) { FUZZ_CHECK(Open.erase(Handle) == 1, "a close of a handle that is not open"); },
    };
  }
};

// What the reader must give for File.
std::optional<std::string> Expected(const TFile& File) {
  if (File.Missing || !File.Regular || File.Contents.size() > LongestSystemFile) return std::nullopt;
  if (File.FailsAfter && *File.FailsAfter <= File.Contents.size()) return std::nullopt;
  return File.Contents;
}

}  // namespace

// The input: the contents of /proc/self/cgroup, then each further file the
// reader asks for, in the order it asks, NUL between them (the parts above).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::string> Parts(1);
  for (std::size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0)
      Parts.emplace_back();
    else
      Parts.back().push_back(static_cast<char>(Data[I]));
  }
  std::size_t Next = 1;
  bool SelfRead = false;
  TFakeSystem System;
  const TFileCalls Calls = System.Calls();
  const TReadFile ReadFile = [&](const std::string& Path) -> std::optional<std::string> {
    TFile File;
    if (Path == "/proc/self/cgroup") {
      FUZZ_CHECK(!SelfRead, "/proc/self/cgroup read twice");
      SelfRead = true;
      File.Contents = Parts[0];
    } else {
      // Only the cgroup file system, and never by a path that climbs out of it.
      FUZZ_CHECK(Path.rfind("/sys/fs/cgroup/", 0) == 0, "a file read outside /sys/fs/cgroup");
      FUZZ_CHECK(Path.find("/../") == std::string::npos && Path.find("/./") == std::string::npos &&
                     Path.find("//") == std::string::npos,
                 "a path that is not in its plain form");
      if (Next < Parts.size())
        File = FileOf(Parts[Next]);
      else
        File.Missing = true;
      ++Next;
    }
    System.Next = &File;
    std::optional<std::string> Text = ReadSystemFile(Calls, Path);
    FUZZ_CHECK(System.Next == nullptr, "a file read without being opened");
    FUZZ_CHECK(System.Open.empty(), "a file left open");
    FUZZ_CHECK(Text == Expected(File), "a file read otherwise than it is");
    return Text;
  };

  TLinuxProcessorFacts Facts;
  Facts.Online = 16;
  Facts.Affinity = 8;
  ReadCgroupQuotas(ReadFile, Facts);
  FUZZ_CHECK(SelfRead, "/proc/self/cgroup was not read");
  const TProcessorCount Count = CountProcessors(Facts);
  FUZZ_CHECK(Count.Count >= 1 && Count.Count <= Facts.Affinity, "a count outside 1 to the affinity's");
  FUZZ_CHECK(Count.PerGroup.size() == 1 && Count.PerGroup[0] == Count.Count, "a Linux count in several groups");
  return 0;
}
