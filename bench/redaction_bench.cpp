// Masking speed on logs of the size the diagnostics export reads (about 2 MB).
#include <benchmark/benchmark.h>

#include <string>

#include "base/redaction.h"

namespace {

using ombrel::Redaction;

const Redaction& record() {
  static const Redaction value{"/home/juniper", {"juniper", "Juniper Vale"}, {"studio", "STUDIO"}};
  return value;
}

// A mix of engine output, the app's own JSON lines and client logs.
std::string typicalLog(std::size_t bytes) {
  const char* lines[] = {
      "0024:fixme:ntdll:NtQuerySystemInformation info_class SYSTEM_PERFORMANCE_INFORMATION\n",
      "0130:err:module:import_dll Library d3d12.dll (which is needed by "
      "L\"C:\\\\Program Files (x86)\\\\Steam\\\\steam.exe\") not found\n",
      "{\"t\":\"2024-05-01T12:30:45.123Z\",\"lvl\":\"info\",\"cat\":\"launch\",\"event\":"
      "\"game.started\",\"path\":\"/home/juniper/.local/share/Ombrel/bottles/steam\"}\n",
      "[2024-05-01 12:30:45] Connecting to 203.0.113.7:27017 as 76561198000000001 ok\n",
      "GET https://example.com/feed?a=1&t=c2VjcmV0LXRva2Vu&b=2 200 (1234 bytes)\n",
      "0x00007ffe4c2a1000 0x00007ffe4c2b2000 r-xp 00000000 08:01 1311 libwine.so.1\n",
      "Shader cache: 4821 entries, 128 MB, hit rate 97.2% on Juniper’s MacBook Pro\n",
  };
  std::string text;
  text.reserve(bytes + 256);
  for (std::size_t i = 0; text.size() < bytes; ++i) text += lines[i % std::size(lines)];
  return text;
}

void ScrubTypicalLog(benchmark::State& state) {
  std::string text = typicalLog(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(record().scrub(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ScrubTypicalLog)->Arg(64 << 10)->Arg(2'000'000)->Unit(benchmark::kMillisecond);

// Long runs of token characters (dumped blobs) are the worst case for the patterns that
// scan a run before failing.
void ScrubLogWithBlobs(benchmark::State& state) {
  std::string text = typicalLog(1'000'000);
  std::string blob;
  for (int i = 0; blob.size() < static_cast<std::size_t>(state.range(0)); ++i) {
    blob += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0123456789+/";
  }
  for (int i = 0; i < 4; ++i) text += "payload " + blob + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(record().scrub(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ScrubLogWithBlobs)->Arg(16 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
