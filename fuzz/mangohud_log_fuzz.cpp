// MangoHud's frame logs and the chunk list beside them: any bytes read without a crash, every
// frame read has a finite, non-negative time, the running frame count only grows, and the
// statistics over what was read stay within their bounds and encode.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "play/frame_statistics.h"
#include "play/mangohud_log.h"

namespace Capture = ombrel::PerformanceCapture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  Capture::Input input;
  std::int64_t counter = 0;
  // Read twice, as two chunks of one process.
  Capture::readMangoHudLog(bytes, {"a.csv", 41, "game.exe", 1700000000}, counter, input);
  const std::int64_t first = counter;
  Capture::readMangoHudLog(bytes, {"b.csv", 41, "game.exe", 1700000100}, counter, input);
  if (first < 0 || counter != 2 * first) std::abort();
  if (input.malformed < 0 || static_cast<std::size_t>(input.malformed) > 2 * size + 2) std::abort();
  for (const Capture::Batch& batch : input.batches) {
    if (!batch.frames || batch.frames->empty() || !std::isfinite(batch.time)) std::abort();
    for (const Capture::Frame& frame : *batch.frames)
      if (!(frame.interval >= 0) || !std::isfinite(frame.interval) || frame.gpu != 0) std::abort();
  }

  for (const Capture::Options& options :
       {Capture::Options{}, Capture::Options{std::nullopt, true, std::nullopt}}) {
    const Capture::Summary summary = Capture::summary(input, options);
    if (summary.frames < 0 || summary.gpuMedianMS || summary.cpuBoundFrac) std::abort();
    if (auto encoded = summary.encoded()) {
      if (Capture::Summary::decoded(*encoded) != summary) std::abort();
    }
    (void)Capture::timeline(input, options);
  }

  if (auto chunk = Capture::parseChunkLine(bytes)) {
    if (chunk->file.empty() || chunk->file.find('/') != std::string::npos ||
        chunk->file.front() == '.' || chunk->pid < 0 || !std::isfinite(chunk->start))
      std::abort();
    if (Capture::parseChunkLine(Capture::chunkLine(*chunk)) != chunk) std::abort();
  }
  return 0;
}
