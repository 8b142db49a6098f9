// Masking speed on logs of the size the diagnostics export reads (about 2 MB).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/redaction.h"
#include "model/report_logs.h"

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

// One long line of a short piece repeated: the shapes on which a pattern that scans ahead from
// every place it starts, or backtracks through nested runs, goes quadratic. A game's log is
// outside input, and a report waits on its masking. The mark: 10 MB of any shape masked, the
// way a report's logs are, in under 10 s.
struct Shape {
  const char* name;
  const char* piece;
  const char* end;
};
constexpr Shape shapes[] = {
    {"colon pairs", "aa:", ""},
    {"colon pairs then a letter", "aa:", "g"},
    {"Wine home", "Z:\\HOME\\", ""},
    {"the player's Wine home", "Z:\\HOME\\JUNIPER\\", ""},
    {"id keys", "deviceId=", ""},
    {"one-letter keys", "a=", ""},
    {"secret keys", "token=", ""},
    {"quoted id keys", "userId=\"", ""},
    {"spaced id keys", " userId=x", ""},
    {"address without a domain", "x", "@b"},
};

std::string shapeLine(const Shape& shape, std::size_t bytes) {
  std::string line;
  line.reserve(bytes + 16);
  while (line.size() < bytes) line += shape.piece;
  return line + shape.end + "\n";
}

void MaskAdversarialLine(benchmark::State& state) {
  const Shape& shape = shapes[static_cast<std::size_t>(state.range(0))];
  const std::string text = shapeLine(shape, static_cast<std::size_t>(state.range(1)));
  const std::vector<std::string> machineIDs = {"4f1c2a9be0d34c7f9a61b2c3d4e5f607", "studio"};
  for (auto _ : state)
    benchmark::DoNotOptimize(ombrel::ReportLogs::mask(text, record(), machineIDs));
  state.SetLabel(shape.name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(MaskAdversarialLine)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(shapes)) - 1, 1),
                   {10'000'000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace
