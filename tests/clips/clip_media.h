// Real encoded frames and sound for the writer and engine tests, and what ffprobe and ffmpeg
// say about a written file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clips/clip_payload.h"
#include "clips/clip_settings.h"

namespace ombrel::testing {

struct Colour {
  int red = 0, green = 0, blue = 0;
};

// `count` pictures of one colour at 60 a second from `start`, through the software encoder.
std::vector<EncodedFrame> encodedFrames(int width, int height, int count, double start,
                                        Colour colour = {200, 40, 60},
                                        ClipQuality quality = ClipQuality::light);
// A 440 Hz tone in chunks of 20 ms covering the span.
std::vector<AudioChunk> tone(double start, double end);
ClipPayload payload(std::vector<EncodedFrame> video, std::vector<AudioChunk> audio = {});

struct ProbedStream {
  std::string type;
  std::string codec;
  int width = 0;
  int height = 0;
  std::string frameRate;
  double duration = 0;
  int sampleRate = 0;
};
std::vector<ProbedStream> probe(const std::filesystem::path& file);
// Whether the movie index comes before the media data.
bool indexBeforeData(const std::filesystem::path& file);
// The colour of the middle pixel of the first decoded picture.
std::optional<Colour> middleColour(const std::filesystem::path& file);
// The files in a folder tree, hidden ones included.
std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder);

}  // namespace ombrel::testing
