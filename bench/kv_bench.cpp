// Text key-values: parsing speed over a large localconfig-style file made at start-up.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "formats/kv.h"

namespace {

// The shape of a big localconfig.vdf: per-app settings, friends and a few settings blocks,
// tab-indented and quoted as Steam writes them.
std::string localconfig(std::size_t targetBytes) {
  std::mt19937 random(42);
  std::string out;
  out.reserve(targetBytes + 4096);
  out +=
      "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n"
      "\t\t\t\"Steam\"\n\t\t\t{\n\t\t\t\t\"apps\"\n\t\t\t\t{\n";
  std::uint32_t id = 10;
  while (out.size() < targetBytes * 3 / 4) {
    id += 10 + random() % 5000;
    const std::string tabs = "\t\t\t\t\t";
    out += tabs + "\"" + std::to_string(id) + "\"\n" + tabs + "{\n";
    out += tabs + "\t\"LastPlayed\"\t\t\"" + std::to_string(1600000000 + random() % 100000000) +
           "\"\n";
    out += tabs + "\t\"Playtime\"\t\t\"" + std::to_string(random() % 100000) + "\"\n";
    out += tabs + "\t\"Playtime2wks\"\t\t\"" + std::to_string(random() % 1000) + "\"\n";
    if (random() % 3 == 0) {
      out += tabs + "\t\"LaunchOptions\"\t\t\"-novid -console +fps_max 0 \\\"%command%\\\"\"\n";
    }
    out += tabs + "\t\"cloud\"\n" + tabs + "\t{\n" + tabs +
           "\t\t\"last_sync_state\"\t\t\"synchronized\"\n" + tabs + "\t\t\"quota_bytes\"\t\t\"" +
           std::to_string(random() % 1000000000) + "\"\n" + tabs + "\t}\n";
    out += tabs + "\t\"ViewedSteamPlay\"\t\t\"1\"\n";
    out += tabs + "}\n";
  }
  out += "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n\t\"friends\"\n\t{\n";
  std::uint64_t friendID = 10000000;
  while (out.size() < targetBytes) {
    friendID += 1 + random() % 1000;
    out +=
        "\t\t\"" + std::to_string(friendID) + "\"\n\t\t{\n\t\t\t\"name\"\t\t\"Player " +
        std::to_string(random() % 100000) +
        "\"\n\t\t\t\"avatar\"\t\t\"f3a1c2b4d5e6f708192a3b4c5d6e7f8091a2b3c4\"\n"
        "\t\t\t\"NameHistory\"\n\t\t\t{\n\t\t\t\t\"0\"\t\t\"Spieler \xC3\xBC\"\n\t\t\t}\n\t\t}\n";
  }
  out += "\t}\n}\n";
  return out;
}

const std::string& sample() {
  static const std::string text = localconfig(64 << 20);
  return text;
}

void KVParseLocalconfig(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    auto tree = ombrel::KeyValues::parse(std::string_view(text));
    if (!tree) state.SkipWithError("the generated file did not parse");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(KVParseLocalconfig)->Unit(benchmark::kMillisecond);

// The same without the cost of freeing the tree, which happens with the clock stopped.
void KVParseLocalconfigWithoutFreeing(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    auto tree = ombrel::KeyValues::parse(std::string_view(text));
    if (!tree) state.SkipWithError("the generated file did not parse");
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(KVParseLocalconfigWithoutFreeing)->Unit(benchmark::kMillisecond);

void KVPlaceWholeFile(benchmark::State& state) {
  const std::string& text = sample();
  const std::vector<std::string> path = {"UserLocalConfigStore", "friends", "missing"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ombrel::KeyValues::place(path, text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(KVPlaceWholeFile)->Unit(benchmark::kMillisecond);

}  // namespace
