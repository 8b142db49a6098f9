/*
 * Compresses NV12 pictures to H.264 or HEVC packets on a worker thread. The constructor tries
 * encoders by name, keeps the first that opens and throws when none does. encode() only queues a
 * picture; the worker takes it out, hands it to FFmpeg and passes finished packets to the output
 * callback. finish() lets the worker empty the queue, flushes the codec and joins the thread. Both
 * callbacks run on the worker, so they must not call finish() or destroy the encoder: a thread
 * can't join itself.
 */
#include "clips/clip_video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "core/localizer.h"
#include "platform/nv12_picture.h"

namespace ombrel {

// The text is the same for each failure; the FFmpeg status tells them apart.
ClipCaptureError::ClipCaptureError(int status)
    : OmbrelError(localized("This computer’s video encoder couldn’t start. Try another quality.",
                            "Clips couldn't start")),
      status_(status) {}

namespace {

// Linux numbers render nodes from 128. The first of eight that exists is used, and an empty string
// means none.
std::string renderNode() {
  std::error_code error;
  for (int i = 128; i < 136; ++i) {
    const std::string node = "/dev/dri/renderD" + std::to_string(i);
    if (std::filesystem::exists(node, error)) return node;
  }
  return {};
}

bool endsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct CodecContextFree {
  // FFmpeg's free functions take the address of a pointer and null it; here that is the by-value
  // parameter.
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct BufferUnref {
  void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};

}  // namespace

// Everything of one open encoder; the worker thread owns the codec once it runs.
struct ClipVideoEncoder::Session {
  std::unique_ptr<AVCodecContext, CodecContextFree> codec;
  std::unique_ptr<AVBufferRef, BufferUnref> device;
  std::unique_ptr<AVBufferRef, BufferUnref> frames;
  std::shared_ptr<const ClipVideoFormat> format;
  // This and the fields up to backlog are set before the thread starts and not changed afterwards,
  // so they are read without the lock.
  std::string name;
  bool hardware = false;
  Output output;
  Failed failed;
  int backlog = 6;
  // The last time stamp sent, in microseconds; the starting value lets the first picture keep its
  // own.
  std::int64_t lastPts = INT64_MIN;
  // A keyframe at least every second, also when still pictures come only twice a second.
  std::optional<double> lastKey;

  // Guards work, finished and stopping.
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::pair<std::shared_ptr<const NV12Picture>, double>> work;
  bool finishing = false;
  bool finished = false;
  // Has to be joined before the session goes: destroying a joinable std::thread ends the process.
  std::thread thread;

  void run() {
    // The game's own frames come first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    for (;;) {
      std::pair<std::shared_ptr<const NV12Picture>, double> next;
      {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return !work.empty() || finishing; });
        // The queue is tested, not finishing, so pictures still waiting when finish() is called
        // get encoded.
        if (work.empty()) break;
        next = std::move(work.front());
        work.pop_front();
      }
      // Runs outside the lock, so encode() can queue pictures while the codec is busy.
      encodeOne(*next.first, next.second);
    }
    flush();
    std::scoped_lock guard(lock);
    finished = true;
    changed.notify_all();
  }

  void encodeOne(const NV12Picture& picture, double time) {
    // An open codec has a fixed size. A picture of another size is reported and skipped, and the
    // worker carries on.
    if (picture.width != codec->width || picture.height != codec->height) {
      if (failed) failed(AVERROR(EINVAL));
      return;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_NV12;
    frame->width = picture.width;
    frame->height = picture.height;
    // The frame borrows the planes and holds no buffer reference, so av_frame_free() leaves them
    // alone. The shared pointer in run() keeps the picture alive meanwhile.
    frame->data[0] = const_cast<std::uint8_t*>(picture.luma());
    frame->data[1] = const_cast<std::uint8_t*>(picture.chroma());
    frame->linesize[0] = picture.stride;
    frame->linesize[1] = picture.stride;
    std::int64_t pts = std::llround(time * 1'000'000.0);
    // Time stamps have to rise strictly: two pictures at 2.5 seconds get 2,500,000 and 2,500,001.
    if (pts <= lastPts) pts = lastPts + 1;
    lastPts = pts;
    frame->pts = pts;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    // gop_size counts pictures, so at two a second its 60 would span 30 seconds; this test goes by
    // the clock. After a keyframe at 10.0, 10.5 passes as it is and 11.0 is forced. The tolerance
    // absorbs rounding in the times.
    if (!lastKey || time - *lastKey >= 1.0 - 1e-6) {
      frame->pict_type = AV_PICTURE_TYPE_I;
      lastKey = time;
    }
    AVFrame* sent = frame;
    AVFrame* uploaded = nullptr;
    // Set only for VAAPI, which encodes from GPU surfaces, so the picture is uploaded first.
    if (frames) {
      uploaded = av_frame_alloc();
      int status = av_hwframe_get_buffer(frames.get(), uploaded, 0);
      if (status >= 0) status = av_hwframe_transfer_data(uploaded, frame, 0);
      if (status < 0) {
        av_frame_free(&uploaded);
        av_frame_free(&frame);
        if (failed) failed(status);
        return;
      }
      // Carries over the time stamp, the forced picture type and the colour tags, which the upload
      // itself doesn't copy.
      av_frame_copy_props(uploaded, frame);
      sent = uploaded;
    }
    // The picture's planes are ours until the call returns; the encoder copies what it keeps.
    const int status = avcodec_send_frame(codec.get(), sent);
    // Does nothing when no upload was made, as the pointer is then null.
    av_frame_free(&uploaded);
    av_frame_free(&frame);
    // EAGAIN asks for output to be read first, which drain() does next, so it isn't reported as a
    // failure.
    if (status < 0 && status != AVERROR(EAGAIN)) {
      if (failed) failed(status);
      return;
    }
    drain();
  }

  void drain() {
    AVPacket* packet = av_packet_alloc();
    for (;;) {
      const int status = avcodec_receive_packet(codec.get(), packet);
      // EAGAIN means the codec wants more input, the usual end after a picture; EOF ends the
      // flush.
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) break;
      if (status < 0) {
        if (failed) failed(status);
        break;
      }
      EncodedFrame encoded;
      // Time stamp, flags and size have to be read before the move below, which resets the packet.
      encoded.time = static_cast<double>(packet->pts) / 1'000'000.0;
      encoded.isKeyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      encoded.byteCount = packet->size;
      encoded.format = format;
      AVPacket* kept = av_packet_alloc();
      av_packet_move_ref(kept, packet);
      // Copies of the frame share this one packet, which is freed with the last of them.
      encoded.buffer = std::shared_ptr<const AVPacket>(kept, [](const AVPacket* p) {
        auto* owned = const_cast<AVPacket*>(p);
        av_packet_free(&owned);
      });
      if (output) output(std::move(encoded));
    }
    av_packet_free(&packet);
  }

  void flush() {
    // A null frame puts the codec into draining, after which it takes no more pictures, so this
    // comes only once the queue is empty.
    if (avcodec_send_frame(codec.get(), nullptr) >= 0) drain();
  }
};

// In order of preference, since the constructor keeps the first that opens. HEVC has no software
// entry: without a render node, high quality has hevc_nvenc alone.
std::vector<std::string> ClipVideoEncoder::candidates(ClipQuality quality) {
  const bool hevc = ClipQualities::codec(quality) == ClipCodec::hevc;
  std::vector<std::string> names;
  if (!renderNode().empty()) names.push_back(hevc ? "hevc_vaapi" : "h264_vaapi");
  names.push_back(hevc ? "hevc_nvenc" : "h264_nvenc");
  if (!hevc) names.push_back("libx264");
  return names;
}

namespace {

void setOption(AVCodecContext* codec, const char* key, const char* value) {
  // An option the encoder doesn't know keeps its default.
  av_opt_set(codec->priv_data, key, value, 0);
}

}  // namespace

ClipVideoEncoder::ClipVideoEncoder(int width, int height, ClipQuality quality, Output output,
                                   Failed failed, Options options) {
  // Probing encoders that can't open here (no GPU) is expected; only FFmpeg's worst goes out.
  av_log_set_level(AV_LOG_FATAL);
  const std::vector<std::string> names =
      options.encoders.empty() ? candidates(quality) : options.encoders;
  const bool hevc = ClipQualities::codec(quality) == ClipCodec::hevc;
  const std::int64_t bitRate = ClipQualities::bitRate(quality);
  // Thrown if no name leads to a usable encoder; otherwise the status of the last attempt is.
  int lastStatus = AVERROR_ENCODER_NOT_FOUND;
  for (const std::string& name : names) {
    const AVCodec* found = avcodec_find_encoder_by_name(name.c_str());
    if (!found) continue;
    // Names from the options can belong to the other codec, which wouldn't match the quality.
    if (found->id != (hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264)) continue;
    auto session = std::make_shared<Session>();
    session->codec.reset(avcodec_alloc_context3(found));
    AVCodecContext* codec = session->codec.get();
    codec->width = width;
    codec->height = height;
    // Microseconds, matching the time stamps encodeOne() sets.
    codec->time_base = AVRational{1, 1'000'000};
    codec->framerate = AVRational{ClipQualities::frameRate, 1};
    codec->pix_fmt = AV_PIX_FMT_NV12;
    codec->bit_rate = bitRate;
    // For standard quality: 12,000,000 bits a second on average and 24,000,000 at the peak.
    codec->rc_max_rate = bitRate * 2;
    // Twice the average rate over one second, the cap of a live stream.
    codec->rc_buffer_size = static_cast<int>(bitRate / 4 * 8);
    codec->gop_size = ClipQualities::frameRate;
    // Without B-frames packets come out in presentation order, the order ClipPayload asks for.
    codec->max_b_frames = 0;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_range = AVCOL_RANGE_MPEG;
    // Puts the parameter sets into extradata, which is copied into the format below.
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    codec->profile = hevc ? FF_PROFILE_HEVC_MAIN : FF_PROFILE_H264_HIGH;
    const bool software = name == "libx264";
    if (software) {
      // FFmpeg takes 0 as a request to choose the thread count itself, so the floor is 1.
      codec->thread_count = std::max(1, options.threads);
      setOption(codec, "preset", "veryfast");
      setOption(codec, "tune", "zerolatency");
      setOption(codec, "profile", "high");
      setOption(codec, "forced-idr", "1");
    } else if (endsWith(name, "_nvenc")) {
      setOption(codec, "preset", "p1");
      setOption(codec, "tune", "ll");
      setOption(codec, "zerolatency", "1");
      setOption(codec, "profile", hevc ? "main" : "high");
    }
    if (endsWith(name, "_vaapi")) {
      AVBufferRef* device = nullptr;
      const std::string node = renderNode();
      lastStatus = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, node.c_str(), nullptr, 0);
      // Moving on frees what this session holds so far; the callbacks haven't been moved yet and
      // remain for the next name.
      if (lastStatus < 0) continue;
      session->device.reset(device);
      AVBufferRef* frames = av_hwframe_ctx_alloc(device);
      auto* context = reinterpret_cast<AVHWFramesContext*>(frames->data);
      context->format = AV_PIX_FMT_VAAPI;
      context->sw_format = AV_PIX_FMT_NV12;
      context->width = width;
      context->height = height;
      context->initial_pool_size = 16;
      lastStatus = av_hwframe_ctx_init(frames);
      session->frames.reset(frames);
      if (lastStatus < 0) continue;
      codec->pix_fmt = AV_PIX_FMT_VAAPI;
      // The codec gets a reference of its own, and the session's stays for the uploads. It has to
      // be set before the codec is opened.
      codec->hw_frames_ctx = av_buffer_ref(frames);
    }
    lastStatus = avcodec_open2(codec, found, nullptr);
    if (lastStatus < 0) continue;
    // Filled in after opening, when the encoder has settled its profile, level and extradata.
    auto format = std::make_shared<ClipVideoFormat>();
    format->codecID = codec->codec_id;
    format->width = width;
    format->height = height;
    format->profile = codec->profile;
    format->level = codec->level;
    if (codec->extradata && codec->extradata_size > 0) {
      format->extradata.assign(codec->extradata, codec->extradata + codec->extradata_size);
    }
    session->format = std::move(format);
    session->name = name;
    session->hardware = !software;
    // Moved only once an encoder has opened; any sooner, a later candidate would get empty
    // callbacks.
    session->output = std::move(output);
    session->failed = std::move(failed);
    session->backlog = std::max(1, options.backlog);
    Session* raw = session.get();
    // The raw pointer holds because finish() joins the thread before session_ is released. The
    // thread starts last, with the fields it reads already set.
    session->thread = std::thread([raw] { raw->run(); });
    session_ = std::move(session);
    return;
  }
  throw ClipCaptureError(lastStatus);
}

ClipVideoEncoder::~ClipVideoEncoder() { finish(); }

void ClipVideoEncoder::encode(std::shared_ptr<const NV12Picture> picture, double time) {
  if (!session_ || !picture) return;
  std::scoped_lock guard(session_->lock);
  if (session_->finishing) return;
  // A full queue drops the new picture instead of making the caller wait. With a backlog of 6 the
  // seventh waiting picture is dropped; the one being encoded has already left the queue.
  if (static_cast<int>(session_->work.size()) >= session_->backlog) {
    ++dropped_;
    return;
  }
  session_->work.emplace_back(std::move(picture), time);
  session_->changed.notify_all();
}

// On return the queued pictures have been through the codec and no more callbacks come. A second
// call, such as the destructor's, finds nothing to join, and later encode() calls are ignored.
void ClipVideoEncoder::finish() {
  if (!session_) return;
  {
    std::scoped_lock guard(session_->lock);
    session_->finishing = true;
    session_->changed.notify_all();
  }
  if (session_->thread.joinable()) session_->thread.join();
}

const std::string& ClipVideoEncoder::encoderName() const { return session_->name; }
bool ClipVideoEncoder::isHardware() const { return session_->hardware; }

}  // namespace ombrel
