#include "clips/clip_file_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "clips/clip_capture_model.h"
#include "clips/clip_naming.h"

namespace ombrel {

std::int64_t ClipPayload::estimatedBytes() const {
  std::int64_t bytes = 0;
  for (const EncodedFrame& frame : video) bytes += frame.byteCount;
  const double seconds = std::max(0.0, end - start);
  bytes += static_cast<std::int64_t>(seconds * static_cast<double>(160'000) * 0.125);
  return bytes + 1'000'000;
}

namespace ClipFileWriter {

namespace {

constexpr int audioRate = 48'000;

// FFmpeg's answer as an exception: a system error where it wraps an errno.
[[noreturn]] void fail(int status, const char* what) {
  if (status < 0 && -status < 4096) throw std::system_error(-status, std::generic_category(), what);
  throw std::runtime_error(what);
}

void check(int status, const char* what) {
  if (status < 0) fail(status, what);
}

bool isLink(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

struct FormatFree {
  void operator()(AVFormatContext* format) const {
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};
struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// The sound of the clip's span as two planes, silence where nothing was captured.
std::vector<std::vector<float>> soundPlanes(const ClipPayload& payload) {
  const auto total = static_cast<std::int64_t>(std::llround((payload.end - payload.start) * audioRate));
  std::vector<std::vector<float>> planes(2, std::vector<float>(static_cast<std::size_t>(std::max<std::int64_t>(total, 0)), 0.0f));
  for (const AudioChunk& chunk : payload.audio) {
    if (!chunk.samples || chunk.sampleRate != audioRate || chunk.channels < 1) continue;
    const std::int64_t offset = std::llround((chunk.time - payload.start) * audioRate);
    const auto frames = static_cast<std::int64_t>(chunk.samples->size()) / chunk.channels;
    for (std::int64_t i = 0; i < frames; ++i) {
      const std::int64_t at = offset + i;
      if (at < 0) continue;
      if (at >= total) break;
      const float* sample = chunk.samples->data() + i * chunk.channels;
      planes[0][static_cast<std::size_t>(at)] = sample[0];
      planes[1][static_cast<std::size_t>(at)] = chunk.channels > 1 ? sample[1] : sample[0];
    }
  }
  return planes;
}

bool hasSound(const ClipPayload& payload) {
  return !payload.audio.empty() && payload.audio.front().samples &&
         !payload.audio.front().samples->empty() && payload.audio.front().sampleRate == audioRate;
}

// The AAC packets of the sound, with times in samples from the clip's start.
std::vector<Packet> encodeSound(const ClipPayload& payload, AVCodecContext* codec) {
  std::vector<Packet> packets;
  const auto planes = soundPlanes(payload);
  const auto total = static_cast<int>(planes[0].size());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  Packet packet(av_packet_alloc());
  const auto receive = [&] {
    for (;;) {
      const int status = avcodec_receive_packet(codec, packet.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
      check(status, "encoding the sound");
      Packet kept(av_packet_alloc());
      av_packet_move_ref(kept.get(), packet.get());
      packets.push_back(std::move(kept));
    }
  };
  const int size = codec->frame_size > 0 ? codec->frame_size : 1024;
  for (int at = 0; at < total; at += size) {
    const int count = std::min(size, total - at);
    frame->nb_samples = count;
    frame->format = codec->sample_fmt;
    frame->sample_rate = audioRate;
    check(av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout), "preparing the sound");
    check(av_frame_get_buffer(frame.get(), 0), "preparing the sound");
    std::copy_n(planes[0].data() + at, count, reinterpret_cast<float*>(frame->data[0]));
    std::copy_n(planes[1].data() + at, count, reinterpret_cast<float*>(frame->data[1]));
    frame->pts = at;
    check(avcodec_send_frame(codec, frame.get()), "encoding the sound");
    av_frame_unref(frame.get());
    receive();
  }
  check(avcodec_send_frame(codec, nullptr), "encoding the sound");
  receive();
  return packets;
}

std::unique_ptr<AVCodecContext, CodecFree> openSoundEncoder() {
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  if (!aac) return nullptr;
  std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(aac));
  codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec->sample_rate = audioRate;
  av_channel_layout_default(&codec->ch_layout, 2);
  codec->bit_rate = 160'000;
  codec->time_base = AVRational{1, audioRate};
  codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(codec.get(), aac, nullptr) < 0) return nullptr;
  return codec;
}

void writeFile(const ClipPayload& payload, const std::filesystem::path& partial) {
  const ClipVideoFormat& format = *payload.video.front().format;
  AVFormatContext* raw = nullptr;
  check(avformat_alloc_output_context2(&raw, nullptr, "mp4", partial.c_str()), "making the file");
  std::unique_ptr<AVFormatContext, FormatFree> file(raw);

  AVStream* video = avformat_new_stream(file.get(), nullptr);
  if (!video) throw std::runtime_error("making the video track");
  AVCodecParameters* parameters = video->codecpar;
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = static_cast<AVCodecID>(format.codecID);
  parameters->codec_tag = 0;
  parameters->width = format.width;
  parameters->height = format.height;
  parameters->format = AV_PIX_FMT_YUV420P;
  parameters->profile = format.profile;
  parameters->level = format.level;
  parameters->color_primaries = AVCOL_PRI_BT709;
  parameters->color_trc = AVCOL_TRC_BT709;
  parameters->color_space = AVCOL_SPC_BT709;
  parameters->color_range = AVCOL_RANGE_MPEG;
  if (!format.extradata.empty()) {
    parameters->extradata = static_cast<std::uint8_t*>(
        av_mallocz(format.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(format.extradata.begin(), format.extradata.end(), parameters->extradata);
    parameters->extradata_size = static_cast<int>(format.extradata.size());
  }
  video->time_base = AVRational{1, 90'000};
  video->avg_frame_rate = AVRational{60, 1};

  std::unique_ptr<AVCodecContext, CodecFree> sound;
  AVStream* audio = nullptr;
  if (hasSound(payload)) sound = openSoundEncoder();
  if (sound) {
    audio = avformat_new_stream(file.get(), nullptr);
    if (audio && avcodec_parameters_from_context(audio->codecpar, sound.get()) >= 0) {
      audio->time_base = AVRational{1, audioRate};
    } else {
      // Without a track for it the clip goes without sound.
      sound.reset();
      audio = nullptr;
    }
  }

  check(avio_open(&file->pb, partial.c_str(), AVIO_FLAG_WRITE), "opening the file");
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(file.get(), &options);
  av_dict_free(&options);
  check(header, "writing the file");

  std::vector<Packet> sounds;
  if (sound) sounds = encodeSound(payload, sound.get());

  const std::int64_t startMicros = payload.video.front().buffer->pts;
  const std::int64_t endMicros = startMicros + std::llround((payload.end - payload.start) * 1e6);
  const AVRational micros{1, 1'000'000};
  std::size_t nextSound = 0;
  const auto writeSoundUpTo = [&](double seconds) {
    while (nextSound < sounds.size()) {
      AVPacket* packet = sounds[nextSound].get();
      if (static_cast<double>(packet->pts) / audioRate > seconds) break;
      packet->stream_index = audio->index;
      av_packet_rescale_ts(packet, AVRational{1, audioRate}, audio->time_base);
      check(av_interleaved_write_frame(file.get(), packet), "writing the sound");
      ++nextSound;
    }
  };
  Packet packet(av_packet_alloc());
  for (std::size_t i = 0; i < payload.video.size(); ++i) {
    const AVPacket* source = payload.video[i].buffer.get();
    if (!source) continue;
    const std::int64_t pts = source->pts - startMicros;
    writeSoundUpTo(static_cast<double>(pts) / 1e6);
    check(av_packet_ref(packet.get(), source), "writing the video");
    const std::int64_t next = i + 1 < payload.video.size() && payload.video[i + 1].buffer
                                  ? payload.video[i + 1].buffer->pts
                                  : endMicros;
    packet->pts = pts;
    packet->dts = pts;
    packet->duration = std::max<std::int64_t>(next - source->pts, 1);
    packet->stream_index = video->index;
    av_packet_rescale_ts(packet.get(), micros, video->time_base);
    check(av_interleaved_write_frame(file.get(), packet.get()), "writing the video");
  }
  writeSoundUpTo(1e300);
  check(av_write_trailer(file.get()), "finishing the file");
  if (file->pb->error < 0) fail(file->pb->error, "finishing the file");
  check(avio_closep(&file->pb), "closing the file");

  // The clip is whole on the disk before it gets its name.
  const int descriptor = ::open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "reopening the file");
  const int synced = ::fsync(descriptor);
  const int error = errno;
  ::close(descriptor);
  if (synced != 0) throw std::system_error(error, std::generic_category(), "writing the file");
}

}  // namespace

std::optional<std::int64_t> freeSpace(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

double write(const ClipPayload& payload, const std::filesystem::path& clip, Options options) {
  const std::filesystem::path folder = clip.parent_path();
  const std::filesystem::path clips = folder.parent_path();
  // A folder that is a link could send the clip anywhere; it is refused before anything is
  // made through it.
  if (isLink(clips) || isLink(folder)) throw ClipSaveError::notWritable(folder);
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) throw ClipSaveError::from(made, folder);
  if (isLink(folder)) throw ClipSaveError::notWritable(folder);

  if (options.free) {
    if (const auto free = options.free(folder);
        free && !ClipSaveError::fits(payload.estimatedBytes(), *free)) {
      throw ClipSaveError::diskFull();
    }
  }
  if (payload.video.empty() || !payload.video.front().format || !payload.video.front().buffer) {
    throw ClipSaveError::nothingYet();
  }

  const std::filesystem::path partial = ClipNaming::partialURL(clip);
  ::unlink(partial.c_str());
  try {
    writeFile(payload, partial);
  } catch (...) {
    ::unlink(partial.c_str());
    throw ClipSaveError::from(std::current_exception(), folder);
  }
  if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, clip.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    ::unlink(partial.c_str());
    throw ClipSaveError::from(std::error_code(error, std::generic_category()), folder);
  }
  return payload.end - payload.start;
}

}  // namespace ClipFileWriter

}  // namespace ombrel
