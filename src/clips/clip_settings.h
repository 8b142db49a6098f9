// The two clip choices (length and quality) and every number that follows from them: picture
// height, codec, bit rate, the replay ring's byte budget, the memory clips take while a game
// plays and the size of a saved file, with the texts the settings show for them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/enum_text.h"

namespace ombrel {

enum class ClipLength { s15 = 15, s30 = 30, s60 = 60, s120 = 120 };

inline constexpr std::array<ClipLength, 4> allClipLengths{ClipLength::s15, ClipLength::s30,
                                                          ClipLength::s60, ClipLength::s120};
constexpr int seconds(ClipLength length) { return static_cast<int>(length); }
// None for a number of seconds other than the four lengths.
std::optional<ClipLength> clipLengthFromSeconds(std::int64_t seconds);
// "15 seconds", "30 seconds", "1 minute", "2 minutes".
std::string title(ClipLength length);

enum class ClipCodec { h264, hevc };
template <>
struct EnumText<ClipCodec> {
  static constexpr std::array cases{std::pair{ClipCodec::h264, "h264"},
                                    std::pair{ClipCodec::hevc, "hevc"}};
};

enum class ClipQuality { light, standard, high };
template <>
struct EnumText<ClipQuality> {
  static constexpr std::array cases{std::pair{ClipQuality::light, "light"},
                                    std::pair{ClipQuality::standard, "standard"},
                                    std::pair{ClipQuality::high, "high"}};
};

namespace ClipQualities {
constexpr int index(ClipQuality quality) { return static_cast<int>(quality); }
constexpr int targetHeight(ClipQuality quality) { return 720 + 360 * index(quality); }
constexpr ClipCodec codec(ClipQuality quality) {
  return quality == ClipQuality::high ? ClipCodec::hevc : ClipCodec::h264;
}
// Bits a second of the video.
constexpr std::int64_t bitRate(ClipQuality quality) {
  constexpr std::array<std::int64_t, 3> rates{6'000'000, 12'000'000, 16'000'000};
  return rates[static_cast<std::size_t>(index(quality))];
}
inline constexpr int frameRate = 60;
// "Smaller (720p)", "Standard (1080p)", "High (1440p, HEVC)".
std::string title(ClipQuality quality);
// The line under the quality choice: frame rate, the file size for the length, and where it
// plays.
std::string detail(ClipQuality quality, ClipLength length);
}  // namespace ClipQualities

namespace ClipMemory {
inline constexpr std::int64_t audioBytesPerSecond = 384'000;
inline constexpr double keyframeInterval = 1.0;
inline constexpr std::int64_t byteCap = 600'000'000;
inline constexpr std::int64_t audioBitRate = 160'000;

std::int64_t videoBytesPerSecond(ClipQuality quality);
std::int64_t fileBytesPerSecond(ClipQuality quality);
std::int64_t memoryBytesPerSecond(ClipQuality quality);

// Estimated size of a saved clip.
std::int64_t fileBytes(ClipLength length, ClipQuality quality);
// Estimated memory clips take while a game plays.
std::int64_t memoryBytes(ClipLength length, ClipQuality quality);
// What the replay ring may hold.
std::int64_t ringByteLimit(ClipLength length, ClipQuality quality);
// "about N MB", in steps of 5 below 50 MB and of 10 from there, never below the step.
std::string text(std::int64_t bytes);
}  // namespace ClipMemory

}  // namespace ombrel
