// The app's one JSON parse (nesting limit and repeated-key check while parsing) against the
// library's plain parse, over a library.json of many games.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/json_read.h"

namespace {

using nlohmann::json;

// Builds one library text per size and times two parsers over it, so their bytes per second
// compare directly at 100 and 2,000 games. The text is made before the clock starts, and each
// result goes through DoNotOptimize so the compiler can't drop the parse. A third bench feeds the
// limited parser nothing but opening brackets and times the refusal.
std::string library(int games) {
  json entries = json::array();
  json settings = json::object();
  for (int i = 0; i < games; ++i) {
    // The same number serves the id and the launch: game 0 is "steam:1000" with appID 1000, and
    // its settings are filed under that id.
    std::string id = "steam:" + std::to_string(1000 + i);
    entries.push_back(
        {{"id", id},
         {"title", "Game number " + std::to_string(i)},
         {"origin", "steam"},
         {"bottle", "steam"},
         {"launch", {{"kind", "steam"}, {"appID", 1000 + i}}},
         {"processNames", {"game.exe", "launcher.exe"}},
         {"installDir", {{"inBottle", "drive_c/Program Files (x86)/Steam/steamapps/common/G"}}},
         {"sizeBytes", 12'884'901'888LL + i},
         {"addedAt", 789012345.25 + i},
         {"hidden", false},
         {"inYourGames", true}});
    settings[id] = {{"rawMouse", true}, {"frameRateLimit", 60}, {"environment", {{"A", "1"}}}};
  }
  return json{{"schema", 1}, {"entries", entries}, {"settings", settings}}.dump();
}

void PlainParse(benchmark::State& state) {
  const std::string text = library(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(PlainParse)->Arg(100)->Arg(2000);

void LimitedParse(benchmark::State& state) {
  const std::string text = library(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh list for each parse, so keys reported by one pass can't pile up into the next.
    std::vector<std::string> repeated;
    benchmark::DoNotOptimize(ombrel::JSONRead::parse(text, repeated));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(LimitedParse)->Arg(100)->Arg(2000);

// Deep input is refused after the limit's worth of brackets, whatever its length.
void DeepInputRefused(benchmark::State& state) {
  // Parentheses, not braces: this is a count of brackets, 100,000 of them, and braces would make a
  // two-character string.
  const std::string text(static_cast<std::size_t>(state.range(0)), '[');
  for (auto _ : state) {
    try {
      ombrel::JSONRead::parse(text);
    } catch (const std::exception&) {
    }
  }
}
BENCHMARK(DeepInputRefused)->Arg(100'000);

}  // namespace
