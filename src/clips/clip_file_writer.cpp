#include "clips/clip_file_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "clips/clip_capture_model.h"
#include "clips/clip_naming.h"
#include "platform/file_handle.h"
#include "platform/own_folder.h"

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

[[noreturn]] void failErrno(int error, const char* what) {
  throw std::system_error(error != 0 ? error : EIO, std::generic_category(), what);
}

// Runs a file step unless the test seam fails it: 0, or -1 with errno set.
template <typename Call>
int run(const FailStep& failStep, Step step, const std::string& name, Call call) {
  if (failStep) {
    if (const int error = failStep(step, name); error != 0) {
      errno = error;
      return -1;
    }
  }
  return call();
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name in folder is still the file open as file.
bool namesFile(const FileHandle& folder, const std::string& name, const FileHandle& file) {
  struct stat named {};
  struct stat opened {};
  return ::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(file.fd(), &opened) == 0 && sameFile(named, opened);
}

// The file behind an AVIOContext: reads and writes at a position of its own, so the
// faststart pass can read back the file it rewrites through a second context.
struct Descriptor {
  int fd = -1;
  std::int64_t position = 0;
};

int writeBytes(void* opaque, std::uint8_t* bytes, int size) {
  auto* file = static_cast<Descriptor*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t wrote =
        ::pwrite(file->fd, bytes + done, static_cast<std::size_t>(size - done), file->position);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return AVERROR(errno);
    if (wrote == 0) return AVERROR(EIO);
    done += static_cast<int>(wrote);
    file->position += wrote;
  }
  return size;
}

int readBytes(void* opaque, std::uint8_t* bytes, int size) {
  auto* file = static_cast<Descriptor*>(opaque);
  for (;;) {
    const ssize_t got = ::pread(file->fd, bytes, static_cast<std::size_t>(size), file->position);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    file->position += got;
    return static_cast<int>(got);
  }
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<Descriptor*>(opaque);
  const auto size = [&]() -> std::int64_t {
    struct stat info {};
    if (::fstat(file->fd, &info) != 0) return AVERROR(errno);
    return info.st_size;
  };
  if (whence & AVSEEK_SIZE) return size();
  std::int64_t position = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      position = offset;
      break;
    case SEEK_CUR:
      position = file->position + offset;
      break;
    case SEEK_END: {
      const std::int64_t end = size();
      if (end < 0) return end;
      position = end + offset;
      break;
    }
    default:
      return AVERROR(EINVAL);
  }
  if (position < 0) return AVERROR(EINVAL);
  file->position = position;
  return position;
}

AVIOContext* descriptorIO(int fd, bool writing) {
  constexpr int bufferSize = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
  if (!buffer) return nullptr;
  auto* file = new Descriptor{fd, 0};
  AVIOContext* io =
      avio_alloc_context(buffer, bufferSize, writing ? 1 : 0, file, writing ? nullptr : readBytes,
                         writing ? writeBytes : nullptr, seekTo);
  if (!io) {
    av_free(buffer);
    delete file;
  }
  return io;
}

void freeDescriptorIO(AVIOContext* io) {
  if (!io) return;
  delete static_cast<Descriptor*>(io->opaque);
  av_freep(&io->buffer);
  avio_context_free(&io);
}

struct IOFree {
  void operator()(AVIOContext* io) const { freeDescriptorIO(io); }
};

// The muxer reopens its own file by name for the faststart pass; it gets the held file
// instead, and nothing else is opened by name.
int openAgain(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
              AVDictionary**) {
  const auto* file = static_cast<const FileHandle*>(format->opaque);
  if (!file || (flags & AVIO_FLAG_WRITE) || !format->url || std::strcmp(url, format->url) != 0) {
    return AVERROR(EPERM);
  }
  *io = descriptorIO(file->fd(), false);
  return *io ? 0 : AVERROR(ENOMEM);
}

int closeAgain(AVFormatContext*, AVIOContext* io) {
  freeDescriptorIO(io);
  return 0;
}

struct FormatFree {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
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

// Writes the whole clip into the open partial and makes it durable.
void writeFile(const ClipPayload& payload, const FileHandle& partial, const std::string& name,
               const FailStep& failStep) {
  const ClipVideoFormat& format = *payload.video.front().format;
  std::unique_ptr<AVIOContext, IOFree> output(descriptorIO(partial.fd(), true));
  if (!output) throw std::bad_alloc();
  AVFormatContext* raw = nullptr;
  check(avformat_alloc_output_context2(&raw, nullptr, "mp4", name.c_str()), "making the file");
  std::unique_ptr<AVFormatContext, FormatFree> file(raw);
  file->pb = output.get();
  file->flags |= AVFMT_FLAG_CUSTOM_IO;
  file->opaque = const_cast<FileHandle*>(&partial);
  file->io_open = openAgain;
  file->io_close2 = closeAgain;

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
  avio_flush(output.get());
  if (output->error < 0) fail(output->error, "finishing the file");

  // The clip is whole on the disk before it gets its name.
  if (run(failStep, Step::sync, name, [&] { return ::fsync(partial.fd()); }) != 0) {
    failErrno(errno, "writing the file");
  }
}

// The game folder held open: the clips folder's parent as given, then the clips folder and
// the game folder, each made when missing and refused when it is a link.
FileHandle openGameFolder(const std::filesystem::path& folder) {
  const std::filesystem::path clips = folder.parent_path();
  std::error_code error;
  std::optional<FileHandle> current =
      OwnFile::openFolderBelow(clips.parent_path(), {}, OwnFile::Create::yes, error);
  if (!current) throw ClipSaveError::from(error, folder);
  std::filesystem::path reached = clips.parent_path();
  for (const std::filesystem::path& step : {clips.filename(), folder.filename()}) {
    if (step.empty()) continue;
    reached /= step;
    current = OwnFile::openFolderWithin(*current, step, OwnFile::Create::yes, error);
    if (!current) {
      if (error == std::errc::too_many_symbolic_link_levels)
        throw ClipSaveError::linkedFolder(reached);
      throw ClipSaveError::from(error, folder);
    }
  }
  return std::move(*current);
}

std::string giveName(const FileHandle& folder, const std::string& partial, const std::string& clip,
                     const FailStep& failStep);

// Whether the file is a whole MP4: its top-level boxes cover it exactly, with the media and the
// index among them. A save killed while writing leaves no index (the muxer writes it last), so
// only a clip that was finished is whole.
bool wholeClip(const FileHandle& file) {
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  bool media = false;
  bool index = false;
  std::uint64_t at = 0;
  while (at < size) {
    unsigned char header[16];
    if (size - at < 8 || ::pread(file.fd(), header, 8, static_cast<off_t>(at)) != 8) return false;
    std::uint64_t box = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) |
                        (std::uint64_t{header[2]} << 8) | header[3];
    if (box == 1) {
      if (size - at < 16 || ::pread(file.fd(), header + 8, 8, static_cast<off_t>(at + 8)) != 8)
        return false;
      box = 0;
      for (int i = 8; i < 16; ++i) box = (box << 8) | header[i];
    }
    // Size 0 runs to the end, which is how an unfinished media box is left.
    if (box < 8 || box > size - at) return false;
    const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
    media = media || type == "mdat";
    index = index || type == "moov";
    at += box;
  }
  return media && index;
}

// ".<clip>.partial" gives "<clip>".
std::string clipNameOf(const std::string& partial) {
  constexpr std::string_view end = ".partial";
  return partial.substr(1, partial.size() - 1 - end.size());
}

// Clears a partial nobody writes: a file whose lock no save holds, or a link (only the link
// itself goes). A whole clip left as a partial (its save killed after the write, or no name
// could be given it) is never deleted: it gets its name now, or stays. False when something
// else stays at the name.
bool removeLeftover(const FileHandle& folder, const std::string& name) {
  struct stat named {};
  if (::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;
  if (S_ISLNK(named.st_mode))
    return ::unlinkat(folder.fd(), name.c_str(), 0) == 0 || errno == ENOENT;
  if (!S_ISREG(named.st_mode)) return false;
  FileHandle file(::openat(folder.fd(), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return errno == ENOENT;
  // Every save locks its partial until the move; the lock ends with the save's process.
  if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) return false;
  // Only the file looked at goes, should the name have changed hands meanwhile.
  if (!namesFile(folder, name, file)) return false;
  if (wholeClip(file)) return giveName(folder, name, clipNameOf(name), {}) != name;
  return ::unlinkat(folder.fd(), name.c_str(), 0) == 0 || errno == ENOENT;
}

// A fresh partial made inside the folder: never through a link, never an existing file.
FileHandle createPartial(const FileHandle& folder, const std::string& name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    FileHandle file(::openat(folder.fd(), name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file) {
      // Held until the move, so the start-up clean-up leaves a running save's file alone.
      ::flock(file.fd(), LOCK_EX);
      return file;
    }
    if (errno != EEXIST) failErrno(errno, "making the file");
    // A killed save's partial, or something planted there.
    if (!removeLeftover(folder, name)) break;
  }
  failErrno(EEXIST, "making the file");
}

// Reserves `name` with an empty file of the app's own, then renames the partial over it: a
// rename that can't refuse a taken name then only ever replaces that file. False with errno
// set when the name is taken (EEXIST) or either step fails; nothing is left at the name then.
bool renameOverReserved(const FileHandle& folder, const std::string& partial,
                        const std::string& name, const FailStep& failStep) {
  FileHandle reserved;
  if (run(failStep, Step::reserve, name, [&] {
        reserved = FileHandle(::openat(folder.fd(), name.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        return reserved ? 0 : -1;
      }) != 0) {
    return false;
  }
  // Only the reserved file is ever replaced, should the name have changed hands meanwhile.
  int error = EEXIST;
  if (namesFile(folder, name, reserved)) {
    if (run(failStep, Step::rename, name, [&] {
          return ::renameat(folder.fd(), partial.c_str(), folder.fd(), name.c_str());
        }) == 0) {
      return true;
    }
    error = errno;
  }
  if (namesFile(folder, name, reserved)) ::unlinkat(folder.fd(), name.c_str(), 0);
  errno = error;
  return false;
}

// "<stem> <number><extension>", as a new clip is numbered when its name is taken.
std::string numbered(const std::string& clip, int number) {
  const std::filesystem::path name(clip);
  return name.stem().string() + " " + std::to_string(number) + name.extension().string();
}

// Gives the finished partial the clip's name, never over an existing file, and answers the
// name the clip has. Where a rename can't refuse a taken name, a hard link can, and where a
// file system has neither (exFAT through FUSE) the name is reserved first. A clip that can't
// get its own name takes a numbered one beside it, and keeps the partial's when no rename
// works at all: it is never deleted for its name.
std::string giveName(const FileHandle& folder, const std::string& partial, const std::string& clip,
                     const FailStep& failStep) {
  if (run(failStep, Step::move, clip, [&] {
        return ::renameat2(folder.fd(), partial.c_str(), folder.fd(), clip.c_str(),
                           RENAME_NOREPLACE);
      }) == 0) {
    return clip;
  }
  if (errno == EINVAL || errno == ENOSYS) {
    if (run(failStep, Step::link, clip, [&] {
          return ::linkat(folder.fd(), partial.c_str(), folder.fd(), clip.c_str(), 0);
        }) == 0) {
      // A name left here goes at the next start; the clip already has its own.
      ::unlinkat(folder.fd(), partial.c_str(), 0);
      return clip;
    }
    if (errno != EEXIST && renameOverReserved(folder, partial, clip, failStep)) return clip;
  }
  for (int number = 2; number < 100; ++number) {
    const std::string other = numbered(clip, number);
    if (renameOverReserved(folder, partial, other, failStep)) return other;
    if (errno != EEXIST) break;
  }
  return partial;
}

}  // namespace

std::optional<std::int64_t> freeSpace(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

bool isPartialName(std::string_view name) {
  constexpr std::string_view end = ".mp4.partial";
  return name.size() > end.size() + 1 && name.front() == '.' && name.ends_with(end) &&
         name.find('/') == std::string_view::npos;
}

double write(const ClipPayload& payload, const std::filesystem::path& clip, Options options) {
  const std::filesystem::path folder = clip.parent_path();
  const std::string clipName = clip.filename().string();
  if (clipName.empty() || clipName == "." || clipName == "..")
    throw ClipSaveError::writeFailed(folder);
  const FileHandle held = openGameFolder(folder);

  if (options.free) {
    if (const auto free = options.free(folder);
        free && !ClipSaveError::fits(payload.estimatedBytes(), *free)) {
      throw ClipSaveError::diskFull();
    }
  }
  if (payload.video.empty() || !payload.video.front().format || !payload.video.front().buffer) {
    throw ClipSaveError::nothingYet();
  }

  const std::string partialName = ClipNaming::partialURL(clip).filename().string();
  std::optional<FileHandle> partial;
  try {
    partial = createPartial(held, partialName);
    writeFile(payload, *partial, partialName, options.failStep);
  } catch (...) {
    if (partial && namesFile(held, partialName, *partial)) {
      ::unlinkat(held.fd(), partialName.c_str(), 0);
    }
    throw ClipSaveError::from(std::current_exception(), folder);
  }
  // A partial swapped for something else while it was written is not given the clip's name.
  if (!namesFile(held, partialName, *partial)) throw ClipSaveError::writeFailed(folder);
  const std::string named = giveName(held, partialName, clipName, options.failStep);
  if (!namesFile(held, named, *partial)) {
    // Swapped between the check and the move: what was moved is not the clip. A link goes;
    // its target is never touched.
    struct stat moved {};
    if (::fstatat(held.fd(), named.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(moved.st_mode)) {
      ::unlinkat(held.fd(), named.c_str(), 0);
    }
    throw ClipSaveError::writeFailed(folder);
  }
  // File systems that can't sync a folder say EINVAL; the clip is as durable as they allow.
  if (run(options.failStep, Step::syncFolder, folder.filename().string(),
          [&] { return ::fsync(held.fd()); }) != 0 &&
      errno != EINVAL) {
    throw ClipSaveError::from(std::error_code(errno, std::generic_category()), folder);
  }
  if (named != clipName) throw ClipSaveError::keptAs(folder / named, named == partialName);
  return payload.end - payload.start;
}

void removeLeftovers(const std::filesystem::path& clipsFolder) {
  const std::filesystem::path name = clipsFolder.filename();
  if (name.empty()) return;
  std::error_code error;
  const std::optional<FileHandle> clips =
      OwnFile::openFolderBelow(clipsFolder.parent_path(), name, OwnFile::Create::no, error);
  if (!clips) return;
  for (const OwnFile::FolderEntry& game : OwnFile::entries(*clips)) {
    if (game.kind != OwnFile::FolderEntry::Kind::folder) continue;
    const std::optional<FileHandle> inside =
        OwnFile::openFolderWithin(*clips, game.name, OwnFile::Create::no, error);
    if (!inside) continue;
    for (const OwnFile::FolderEntry& entry : OwnFile::entries(*inside)) {
      if (!isPartialName(entry.name)) continue;
      if (entry.kind != OwnFile::FolderEntry::Kind::file &&
          entry.kind != OwnFile::FolderEntry::Kind::link) {
        continue;
      }
      removeLeftover(*inside, entry.name);
    }
  }
}

}  // namespace ClipFileWriter

}  // namespace ombrel
