/*
 * Turns the chosen clip length and quality into the texts shown for them and into byte estimates.
 * The estimates start from the video bit rate: a saved file adds compressed sound, memory adds
 * uncompressed sound, and the ring limit counts video alone. detail() joins both halves by putting
 * a rounded file size into its sentence.
 */
#include "clips/clip_settings.h"

#include <algorithm>
#include <cmath>

#include "core/localizer.h"

namespace ombrel {

std::optional<ClipLength> clipLengthFromSeconds(std::int64_t seconds) {
  for (const ClipLength length : allClipLengths) {
    // The parameter hides the function seconds(), hence the qualified name. Comparing in 64 bits
    // keeps a huge stored number from wrapping onto a valid length.
    if (ombrel::seconds(length) == seconds) return length;
  }
  return std::nullopt;
}

std::string title(ClipLength length) {
  switch (length) {
    case ClipLength::s15: return localized("15 seconds", "A clip length");
    case ClipLength::s30: return localized("30 seconds", "A clip length");
    case ClipLength::s60: return localized("1 minute", "A clip length");
    case ClipLength::s120: return localized("2 minutes", "A clip length");
  }
  return {};
}

namespace ClipQualities {

std::string title(ClipQuality quality) {
  switch (quality) {
    case ClipQuality::light: return localized("Smaller (720p)", "A clip quality");
    case ClipQuality::standard: return localized("Standard (1080p)", "A clip quality");
    case ClipQuality::high: return localized("High (1440p, HEVC)", "A clip quality");
  }
  return {};
}

std::string detail(ClipQuality quality, ClipLength length) {
  const std::string size = ClipMemory::text(ClipMemory::fileBytes(length, quality));
  const std::string span = ombrel::title(length);
  constexpr std::string_view note = "The line under the clip quality choice";
  switch (quality) {
    case ClipQuality::light:
      return localized("60 frames a second, %@ for %@. Plays almost anywhere.", note, {size, span});
    case ClipQuality::standard:
      return localized("60 frames a second, %@ for %@. Plays on phones and in browsers.", note,
                       {size, span});
    case ClipQuality::high:
      return localized(
          "60 frames a second, %@ for %@. Sharper, but some apps and older PCs can’t play HEVC.",
          note, {size, span});
  }
  return {};
}

}  // namespace ClipQualities

namespace ClipMemory {

std::int64_t videoBytesPerSecond(ClipQuality quality) { return ClipQualities::bitRate(quality) / 8; }
std::int64_t fileBytesPerSecond(ClipQuality quality) {
  return videoBytesPerSecond(quality) + audioBitRate / 8;
}
std::int64_t memoryBytesPerSecond(ClipQuality quality) {
  return videoBytesPerSecond(quality) + audioBytesPerSecond;
}

// Standard at one minute: 60 times (1,500,000 + 20,000), or 91,200,000 bytes, which text() shows
// as 90 MB.
std::int64_t fileBytes(ClipLength length, ClipQuality quality) {
  return seconds(length) * fileBytesPerSecond(quality);
}

std::int64_t memoryBytes(ClipLength length, ClipQuality quality) {
  // The extra second equals keyframeInterval: a clip starts on a keyframe, which can lie up to
  // that much before the wanted start.
  return static_cast<std::int64_t>((seconds(length) + 1.0) *
                                   static_cast<double>(memoryBytesPerSecond(quality)));
}

std::int64_t ringByteLimit(ClipLength length, ClipQuality quality) {
  // Twice the average rate leaves room for busy scenes. High at two minutes gives 484,000,000,
  // still below byteCap.
  const auto limit = static_cast<std::int64_t>(
      2.0 * (seconds(length) + 1.0) * static_cast<double>(videoBytesPerSecond(quality)));
  return std::min(limit, byteCap);
}

std::string text(std::int64_t bytes) {
  const double megabytes = static_cast<double>(bytes) / 1'000'000.0;
  // The step follows the size before rounding: 23.1 MB shows as 25, 49.9 as 50 and 114.9 as 110.
  // One megabyte rounds to 0 and is raised to 5.
  const double step = megabytes < 50 ? 5 : 10;
  const double n = step * std::round(megabytes / step);
  const auto shown = static_cast<std::int64_t>(std::max(n, step));
  return localized("about %@ MB", "A size in megabytes", {std::to_string(shown)});
}

}  // namespace ClipMemory

}  // namespace ombrel
