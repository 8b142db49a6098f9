/*
 * Makes small real clips in memory and reads finished files back for the tests to check. A flat
 * colour is turned into an NV12 picture and run through libx264, a sine is cut into sound chunks,
 * and payload() joins the two into what a clip is written from. Going the other way, ffprobe and
 * ffmpeg are run as separate programs and their output is parsed, while the index order is read
 * straight from the file's bytes. The helpers keep no state between calls.
 */
#include "clip_media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "clips/clip_video_encoder.h"
#include "platform/nv12_picture.h"
#include "support/process_end.h"

namespace ombrel::testing {

namespace {

// What the program wrote to its standard output; it runs to its end and ends with the test,
// its errors in a file of the test's.
std::string outputOf(const std::string& program, std::vector<std::string> arguments) {
  // Just the output is passed on, so callers notice a failed run by text that doesn't parse or is
  // too short.
  return runAndRead({.executable = program, .arguments = std::move(arguments)}).output;
}

}  // namespace

std::vector<EncodedFrame> encodedFrames(int width, int height, int count, double start,
                                        Colour colour, ClipQuality quality) {
  // BT.709, video range.
  const double r = colour.red / 255.0, g = colour.green / 255.0, b = colour.blue / 255.0;
  // The colour {200, 40, 60} gives y = 0.296, and from it Y = 81, U = 121 and V = 197. The
  // divisors 1.8556 and 1.5748 are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring both
  // differences into -0.5 to 0.5 before they are scaled.
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const auto Y = static_cast<std::uint8_t>(std::lround(16 + 219 * y));
  const auto U = static_cast<std::uint8_t>(std::lround(128 + 224 * (b - y) / 1.8556));
  const auto V = static_cast<std::uint8_t>(std::lround(128 + 224 * (r - y) / 1.5748));
  auto picture = NV12Picture::make(width, height);
  // Rows are stride bytes apart, which may be more than the width, so the chroma plane starts
  // after stride * height bytes. It holds U and V in turn.
  const std::size_t luma = static_cast<std::size_t>(picture->stride) * height;
  std::fill(picture->bytes.begin(), picture->bytes.begin() + static_cast<std::ptrdiff_t>(luma), Y);
  for (std::size_t i = luma; i + 1 < picture->bytes.size(); i += 2) {
    picture->bytes[i] = U;
    picture->bytes[i + 1] = V;
  }
  // The encoder's callback uses the lock and the list by reference, so both are declared before
  // the encoder and outlive it.
  std::mutex lock;
  std::vector<EncodedFrame> frames;
  ClipVideoEncoder::Options options;
  options.encoders = {"libx264"};
  // Room for more pictures than will be sent, so none is dropped and callers can count on `count`
  // frames.
  options.backlog = count + 1;
  ClipVideoEncoder encoder(
      width, height, quality,
      [&](EncodedFrame frame) {
        std::scoped_lock guard(lock);
        frames.push_back(std::move(frame));
      },
      [](int status) { ADD_FAILURE() << "encoder status " << status; }, options);
  for (int i = 0; i < count; ++i) encoder.encode(picture, start + i / 60.0);
  // Waits for the pictures still queued. The list is returned without the lock, so delivery has to
  // be over by then.
  encoder.finish();
  return frames;
}

std::vector<AudioChunk> tone(double start, double end) {
  std::vector<AudioChunk> chunks;
  constexpr int perChunk = 960;
  // Counts on across chunks, so the sine has no jump where two chunks meet.
  std::int64_t sample = 0;
  // A chunk is 960 / 48000 = 0.02 seconds, and the last may run past the end: from 0 to 0.05 there
  // are three, ending at 0.06. An empty span gives none.
  for (double time = start; time < end; time += 0.02) {
    auto samples = std::make_shared<std::vector<float>>(perChunk * 2);
    for (int i = 0; i < perChunk; ++i, ++sample) {
      const float value = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * sample / 48000.0));
      (*samples)[static_cast<std::size_t>(2 * i)] = value;
      (*samples)[static_cast<std::size_t>(2 * i + 1)] = value;
    }
    chunks.push_back(AudioChunk{std::move(samples), 48'000, 2, time, 0.02});
  }
  return chunks;
}

ClipPayload payload(std::vector<EncodedFrame> video, std::vector<AudioChunk> audio) {
  ClipPayload result;
  // The span is read before the frames are moved away, and they must be in time order. 150 frames
  // from 10.0 have their last at 12.483, so the clip ends at 12.5, one frame later. Without video
  // the span keeps its defaults.
  if (!video.empty()) {
    result.start = video.front().time;
    result.end = video.back().time + 1.0 / 60;
  }
  result.video = std::move(video);
  result.audio = std::move(audio);
  return result;
}

std::vector<ProbedStream> probe(const std::filesystem::path& file) {
  const std::string out =
      outputOf("/usr/bin/ffprobe",
               {"-v", "error", "-print_format", "json", "-show_streams", file.string()});
  std::vector<ProbedStream> streams;
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so the
  // result is an empty list.
  const auto parsed = nlohmann::json::parse(out, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("streams")) return streams;
  for (const auto& stream : parsed["streams"]) {
    ProbedStream s;
    s.type = stream.value("codec_type", "");
    s.codec = stream.value("codec_name", "");
    s.width = stream.value("width", 0);
    s.height = stream.value("height", 0);
    s.frameRate = stream.value("avg_frame_rate", "");
    // ffprobe writes durations and sample rates as strings but width and height as numbers. A
    // field the stream lacks, such as a picture's sample rate, ends up as 0.
    s.duration = std::stod(stream.value("duration", "0"));
    s.sampleRate = std::stoi(stream.value("sample_rate", "0"));
    streams.push_back(s);
  }
  return streams;
}

bool indexBeforeData(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto moov = bytes.find("moov");
  const auto mdat = bytes.find("mdat");
  // False as well when either name is absent, or when the file can't be opened and reads as empty.
  return moov != std::string::npos && mdat != std::string::npos && moov < mdat;
}

std::optional<Colour> middleColour(const std::filesystem::path& file) {
  const std::string out =
      outputOf("/usr/bin/ffmpeg", {"-v", "error", "-i", file.string(), "-frames:v", "1", "-vf",
                                   "crop=2:2:iw/2:ih/2", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                   "-"});
  if (out.size() < 3) return std::nullopt;
  // char may be signed, and a red of 200 would then come out as -56 without the cast.
  return Colour{static_cast<unsigned char>(out[0]), static_cast<unsigned char>(out[1]),
                static_cast<unsigned char>(out[2])};
}

std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A folder that doesn't exist gives the end iterator instead of throwing, so the list is empty.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_directory(error)) files.push_back(it->path());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace ombrel::testing
