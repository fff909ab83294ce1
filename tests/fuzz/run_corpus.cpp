// Runs a fuzz target's LLVMFuzzerTestOneInput once on each file of its corpus,
// without libFuzzer: the corpus as a regression test, with any compiler.
//   <target>_corpus FOLDER
// Fails when the folder holds no input; a property that does not hold stops
// the program (the target's FUZZ_CHECK), after the input's name was printed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

// Runs the target on exactly the input's bytes, in a buffer of their size, so
// that AddressSanitizer sees any read past them.
void RunOne(const std::vector<char>& Bytes) {
  const std::unique_ptr<std::uint8_t[]> Buffer(new std::uint8_t[Bytes.size()]);
  std::copy(Bytes.begin(), Bytes.end(), Buffer.get());
  LLVMFuzzerTestOneInput(Buffer.get(), Bytes.size());
}

}  // namespace

// An exception out of here ends the program abnormally, which fails its test.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path Folder(argv[1]);
  std::error_code Error;
  std::vector<std::filesystem::path> Files;
  for (std::filesystem::recursive_directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error))
    if (It->is_regular_file(Error)) Files.push_back(It->path());
  if (Error) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[1], Error.message().c_str());
    return 1;
  }
  if (Files.empty()) {
    std::fprintf(stderr, "no input in %s\n", argv[1]);
    return 1;
  }
  std::sort(Files.begin(), Files.end());
  for (const auto& File : Files) {
    std::printf("%s\n", File.filename().string().c_str());
    std::fflush(stdout);
    std::ifstream In(File, std::ios::binary);
    const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    if (!In.good() && !In.eof()) {
      std::fprintf(stderr, "cannot read %s\n", File.string().c_str());
      return 1;
    }
    RunOne(Bytes);
  }
  // libFuzzer always tries the empty input as well.
  RunOne({});
  std::printf("%llu inputs, the empty one with them\n", static_cast<unsigned long long>(Files.size()) + 1);
  return 0;
}
