// The overlay's log lines, a capture folder's files and the graphics layer's frame summaries:
// every reader takes any bytes without a crash, the statistics over what they read stay
// within their bounds, and a summary that encodes reads back as itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "model/frame_summary_folder.h"
#include "play/capture_recording.h"
#include "play/frame_statistics.h"
#include "play/hud_lines.h"

namespace Capture = ombrel::PerformanceCapture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The app decodes every capture file with replacement before reading it.
  const std::string decoded = ombrel::lossyUTF8(bytes);
  const std::string_view text = decoded;

  if (auto payload = Capture::parsePayload(text); payload && payload->counter < 0) std::abort();
  (void)Capture::prefix(text);
  if (auto stamp = Capture::logTimestamp(text); stamp && std::isnan(*stamp)) std::abort();
  const Capture::Stamped stamped = Capture::stampLines(text, "UTC");
  if (stamped.unstamped < 0) std::abort();

  Capture::Input input;
  Capture::readFramesLog(text, input);
  Capture::readFramesLog(stamped.text, input);
  Capture::readHUDStream(text, input);
  Capture::readMarks(text, input);
  if (input.malformed < 0 || static_cast<std::size_t>(input.malformed) > 3 * text.size() + 1)
    std::abort();

  for (const Capture::Options& options :
       {Capture::Options{}, Capture::Options{std::nullopt, true, std::nullopt}}) {
    const Capture::Summary summary = Capture::summary(input, options);
    if (summary.frames < 0 || summary.excludedPauses < 0) std::abort();
    if (summary.gpuBoundFrac && (*summary.gpuBoundFrac < 0 || *summary.gpuBoundFrac > 1))
      std::abort();
    if (auto encoded = summary.encoded()) {
      if (Capture::Summary::decoded(*encoded) != summary) std::abort();
    }
    (void)Capture::timeline(input, options);
  }
  (void)Capture::Summary::decoded(text);
  if (auto recording = Capture::Recording::decoded(text)) {
    if (Capture::Recording::decoded(recording->encoded()) != recording) std::abort();
  }

  if (auto summary = ombrel::FrameSummaryFile::parse(bytes)) {
    if (summary->exe.empty() || summary->pid < 0 || summary->frames < 0 || summary->seconds < 0)
      std::abort();
  }
  return 0;
}
