/*
 * Turns environment variables and command-line options into one TSettings. ReadSettings first
 * gathers every value as text under its option name, then converts and range-checks each, and last
 * checks the settings that depend on one another. Whatever it cannot accept goes to Fail, which
 * does not return, so the parsing code carries no error results.
 */
#include "bench/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "platform/rtl/processors.h"

namespace ParallelBench {

// std::exit does not unwind the stack: destructors of the callers' local objects do not run.
void Fail(const std::string& Message) {
  std::fprintf(stderr, "parallel_bench: %s\n", Message.c_str());
  std::exit(EXIT_FAILURE);
}

namespace {

// Empty items between commas are kept, so "a,,b" gives three items, but a trailing comma adds
// none: "a," gives just "a". Empty text gives an empty list.
std::vector<std::string> SplitList(std::string_view Text) {
  std::vector<std::string> Items;
  while (!Text.empty()) {
    const std::size_t Comma = Text.find(',');
    Items.emplace_back(Text.substr(0, Comma));
    if (Comma == std::string_view::npos) break;
    Text.remove_prefix(Comma + 1);
  }
  return Items;
}

// The number must fill the whole text: for "12x" from_chars stops at the x, short of End, and the
// value is refused. Least is inclusive.
template <class T>
T ParseNumber(std::string_view Name, std::string_view Text, T Least) {
  T Value{};
  const char* const End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End || Value < Least)
    Fail("--" + std::string(Name) + " must be a number of at least " + std::to_string(Least) + ", not \"" +
         std::string(Text) + "\"");
  return Value;
}

}  // namespace

TSettings ReadSettings(int argc, char** argv) {
  TSettings S;
  // One text per name, so a later source or a repeated option replaces the earlier one, and a
  // replaced text is never parsed.
  std::map<std::string, std::string, std::less<>> Given;
  // The environment variables first, then the command line.
  const std::pair<const char*, const char*> FromEnvironment[] = {
      {"MORVANE_BENCH_ROUNDS", "rounds"}, {"MORVANE_BENCH_MAX", "max"}, {"MORVANE_BENCH_OMP_CHUNK", "omp-chunk"}};
  // A variable that is set but empty still counts as given, and is then refused as a number.
  for (const auto& [Env, Name] : FromEnvironment)
    if (const char* Text = std::getenv(Env)) Given[Name] = Text;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg == "--help" || Arg == "-h") {
      std::printf(
          "parallel_bench [--rounds=N | --until=PCT [--max-rounds=N]] [--threads=LIST] [--variants=LIST]\n"
          "               [--sequential-rounds=N] [--max=N] [--omp-chunk=N] [--gap-ms=N] [--csv=PATH] [--svg=PATH]\n"
          "               [--against=VARIANT] [--probe=N]\n"
          "See bench/README.md.\n");
      std::exit(EXIT_SUCCESS);
    }
    // Only the --name=value form passes. The first equals sign splits it, so a value such as a
    // path may contain more of them.
    const std::size_t Equals = Arg.find('=');
    if (!Arg.starts_with("--") || Equals == std::string_view::npos)
      Fail("unknown argument \"" + std::string(Arg) + "\"");
    Given[std::string(Arg.substr(2, Equals - 2))] = std::string(Arg.substr(Equals + 1));
  }
  // The map yields the names in alphabetical order, not in the order given, so with several bad
  // values the first by name is the one reported.
  for (const auto& [Name, Text] : Given) {
    if (Name == "rounds")
      S.Rounds = ParseNumber<int>(Name, Text, 1);
    else if (Name == "until")
      S.Until = ParseNumber<double>(Name, Text, 0.1) / 100;
    else if (Name == "max-rounds")
      S.MaxRounds = ParseNumber<int>(Name, Text, MinRoundsForInterval);
    else if (Name == "sequential-rounds")
      S.SequentialRounds = ParseNumber<int>(Name, Text, 0);
    else if (Name == "max")
      S.Max = ParseNumber<std::uint32_t>(Name, Text, 1000);
    else if (Name == "omp-chunk")
      S.OmpChunk = ParseNumber<int>(Name, Text, 1);
    else if (Name == "gap-ms")
      S.GapMs = ParseNumber<int>(Name, Text, 0);
    else if (Name == "probe")
      S.Probe = ParseNumber<int>(Name, Text, 1);
    else if (Name == "csv")
      S.Csv = Text;
    else if (Name == "svg")
      S.Svg = Text;
    else if (Name == "against")
      S.Against = Text;
    else if (Name == "variants")
      S.Variants = SplitList(Text);
    else if (Name == "threads") {
      // Counts keep their order and duplicates; "all" stands for the processor count, but at least
      // 2.
      for (const std::string& Item : SplitList(Text))
        S.Threads.push_back(Item == "all" ? std::max(2u, CountProcessors().Count)
                                          : ParseNumber<unsigned>(Name, Item, 1));
    } else
      Fail("unknown option --" + Name);
  }
  // The engines cast the upper bound to int and the sieve check covers 1..Max, so the limit is
  // enforced here, before either sees it.
  if (S.Max > MaxNumber) Fail("--max must not exceed " + std::to_string(MaxNumber));
  // This has to wait for the loop's end: "against" sorts before "variants", so inside the loop the
  // list would still be the default one.
  if (!S.Against.empty() && std::find(S.Variants.begin(), S.Variants.end(), S.Against) == S.Variants.end())
    Fail("--against=" + S.Against + " must be one of --variants");
  return S;
}

}  // namespace ParallelBench
