/*
 * Lists the X server's windows and monitors, and records the screen together with the sound being
 * played. content() opens a connection for one reading, while start() makes an X11Stream with a
 * connection of its own, a picture thread and, on request, a sound thread. The picture thread
 * waits for its pacing, grabs part of the root window, converts it to NV12 and passes it to the
 * picture handler. Both threads stamp their output with hostTime(), which puts pictures and sound
 * on one time line. A new configuration crosses to the picture thread under a lock, and stop()
 * joins the threads before their resources are freed.
 */
#include "platform/screen_capture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/window_damage.h"
#include "platform/x11_error_router.h"
#include "platform/x11_window_properties.h"

namespace ombrel {

double ScreenCapture::hostTime() {
  // The monotonic clock doesn't jump when the wall clock is set, so differences between two times
  // stay true.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::shared_ptr<ScreenCapture> ScreenCapture::shared() { return sharedHolder().get(); }

Shared<ScreenCapture>& ScreenCapture::sharedHolder() {
  static Shared<ScreenCapture> holder([] { return std::make_shared<X11ScreenCapture>(); });
  return holder;
}

namespace {

// A connection of its own whose errors (a window gone between the list and a question
// about it) are only failed answers.
class DisplayHandle {
 public:
  DisplayHandle() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw ScreenCaptureError::noDisplay("The X display can't be opened.");
    // Claimed after the check, as the claim needs an open display.
    errors_ = std::make_unique<X11ErrorRouter::Claim>(display_);
  }
  ~DisplayHandle() {
    // Closing still sends requests and can bring in late errors, so the claim has to outlast the
    // connection.
    XCloseDisplay(display_);
    errors_.reset();
  }
  // A copy would close the same connection twice.
  DisplayHandle(const DisplayHandle&) = delete;
  DisplayHandle& operator=(const DisplayHandle&) = delete;
  ::Display* get() const { return display_; }

 private:
  ::Display* display_;
  std::unique_ptr<X11ErrorRouter::Claim> errors_;
};

// One property's raw reply; empty when the window has none.
struct Property {
  unsigned char* data = nullptr;
  int format = 0;
  unsigned long count = 0;
  // `longLength` counts units of 32 bits, so the default reads up to 16 KiB of the property.
  Property(::Display* display, ::Window window, Atom name, Atom type, long longLength = 4096) {
    Atom actualType = None;
    unsigned long after = 0;
    if (XGetWindowProperty(display, window, name, 0, longLength, False, type, &actualType, &format,
                           &count, &after, &data) != Success) {
      // Cleared so that the destructor frees nothing and reply() gives an empty span.
      data = nullptr;
      count = 0;
    }
  }
  ~Property() {
    if (data) XFree(data);
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  X11WindowProperties::Reply reply() const {
    // Xlib delivers items of format 32 as longs whatever a long's size: three of them take 24
    // bytes where a long has 8.
    const std::size_t item = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    // The span points into memory the destructor frees, so the reply must be used while this
    // object lives.
    return {std::span<const std::uint8_t>(data, data ? count * item : 0), format, count, sizeof(long)};
  }
};

// Takes the windows from the window manager's list, or from the root's children when that is
// empty, and asks each for its properties. The answers come one by one, so windows can change or
// close in between.
ShareableContent readContent(::Display* display) {
  const ::Window root = DefaultRootWindow(display);
  const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  const Atom stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom hiddenAtom = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom normalAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  const Atom dialogAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);

  std::vector<std::uint32_t> windows;
  {
    // Room for 65536 window ids, far beyond the default length.
    const Property list(display, root, clientList, XA_WINDOW, 1 << 16);
    windows = X11WindowProperties::cardinals(list.reply());
  }
  if (windows.empty()) {
    // No window manager: the top-level windows are the root's children.
    ::Window rootReturn = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
      for (unsigned int i = 0; i < count; ++i) windows.push_back(static_cast<std::uint32_t>(children[i]));
      XFree(children);
    }
  }
  // Stays 0 when no active window is named; no window has that id, so none is marked active.
  std::uint32_t active = 0;
  {
    const Property property(display, root, activeAtom, XA_WINDOW);
    const auto items = X11WindowProperties::cardinals(property.reply());
    if (!items.empty()) active = items.front();
  }

  ShareableContent content;
  for (const std::uint32_t id : windows) {
    XWindowAttributes attributes{};
    // The window may have closed since the list was read.
    if (!XGetWindowAttributes(display, id, &attributes)) continue;
    // Such a window takes input but has no picture.
    if (attributes.c_class == InputOnly) continue;
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent, which is often the window manager's
    // frame. Translating the window's own corner gives its place on the root.
    XTranslateCoordinates(display, id, root, 0, 0, &x, &y, &child);
    ScreenWindow window;
    window.id = id;
    {
      const Property property(display, id, pidAtom, XA_CARDINAL);
      window.pid = X11WindowProperties::pid(property.reply()).value_or(0);
    }
    {
      const Property property(display, id, XA_WM_CLASS, XA_STRING);
      window.windowClass = X11WindowProperties::windowClass(property.reply());
    }
    window.frame = {static_cast<double>(x), static_cast<double>(y),
                    static_cast<double>(attributes.width), static_cast<double>(attributes.height)};
    bool hidden = false;
    {
      const Property property(display, id, stateAtom, XA_ATOM);
      for (const auto atom : X11WindowProperties::cardinals(property.reply())) {
        hidden = hidden || atom == hiddenAtom;
      }
    }
    // A window can stay mapped while the window manager calls it hidden, so both answers are
    // needed.
    window.onScreen = attributes.map_state == IsViewable && !hidden;
    {
      const Property property(display, id, typeAtom, XA_ATOM);
      const auto types = X11WindowProperties::cardinals(property.reply());
      // Layer 0 is for ordinary windows and dialogs. A window that states no type counts as
      // ordinary, and where several are stated the first decides.
      window.layer = types.empty() || types.front() == normalAtom || types.front() == dialogAtom ? 0 : 1;
    }
    // Menus and tooltips that bypass the window manager go to layer 1 whatever type they state.
    if (attributes.override_redirect) window.layer = 1;
    window.active = id == active;
    content.windows.push_back(std::move(window));
  }

  int monitors = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &monitors);
  for (int i = 0; info && i < monitors; ++i) {
    // The id is the place in the server's list plus one, so the first monitor is 1. X11Stream
    // compares a configuration's display with ids made the same way.
    content.displays.push_back({static_cast<std::uint32_t>(i + 1),
                                {static_cast<double>(info[i].x), static_cast<double>(info[i].y),
                                 static_cast<double>(info[i].width),
                                 static_cast<double>(info[i].height)}});
  }
  if (info) XRRFreeMonitors(info);
  // Without a monitor list the whole screen stands as display 1.
  if (content.displays.empty()) {
    content.displays.push_back({1, {0, 0, static_cast<double>(DisplayWidth(display, DefaultScreen(display))),
                                    static_cast<double>(DisplayHeight(display, DefaultScreen(display)))}});
  }
  return content;
}

// The game's frames come first: capture threads run at the encoder's lower priority.
void lowerPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10); }

// Pictures handed out come back once the encoder and the engine let go of them, so a
// recording doesn't allocate and fault in a new picture every frame.
class PicturePool {
 public:
  std::shared_ptr<NV12Picture> take(int width, int height) {
    for (auto& picture : pictures_) {
      // A count of 1 means that the pool alone holds the picture. It can't rise meanwhile, because
      // new holders come from take(), which runs on the picture thread alone.
      if (picture.use_count() == 1 && picture->width == width && picture->height == height) {
        // Pairs with the last holder's release of the picture.
        std::atomic_thread_fence(std::memory_order_acquire);
        return picture;
      }
    }
    auto made = NV12Picture::make(width, height);
    // Drops the oldest entry to make room. If someone still holds that picture, the shared pointer
    // keeps it alive; it just doesn't return to the pool.
    if (pictures_.size() >= kept) pictures_.erase(pictures_.begin());
    pictures_.push_back(made);
    return made;
  }

 private:
  // The encoder's backlog, the one being encoded, the engine's last picture and the next.
  static constexpr std::size_t kept = 10;
  std::vector<std::shared_ptr<NV12Picture>> pictures_;
};

// The area of the root window to grab for a configuration, in pixels, clipped to the screen.
struct GrabArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const GrabArea&) const = default;
};

// Owns the connection, the grabbed image, the scaler and the threads that use them. Apart from
// config_, under its lock, and the atomics, the picture thread works on the members without
// locking, which is why others may touch them only before it starts or after it is joined.
class X11Stream final : public ScreenStream {
 public:
  X11Stream(const ScreenStreamConfig& config, Handlers handlers)
      : handlers_(std::move(handlers)), config_(config) {
    display_ = std::make_unique<DisplayHandle>();
    // Read once; areaFor() looks displays up in this list for the stream's whole life.
    displays_ = readContent(display_->get()).displays;
    shm_ = XShmQueryExtension(display_->get());
    // Set before the threads start, or their loops could end at once.
    running_ = true;
    pictures_ = std::thread([this] { grabLoop(); });
    // Sound is decided here: a later update() neither starts nor ends this thread.
    if (config.audio) sound_ = std::thread([this] { soundLoop(); });
  }
  ~X11Stream() override { stop(); }

  void update(const ScreenStreamConfig& config) override {
    std::scoped_lock guard(lock_);
    // The picture thread copies this at its next turn, so a grab in progress finishes with the old
    // values.
    config_ = config;
  }

  void stop() override {
    // Both loops look at this flag between turns. The joins come before the cleanup because the
    // picture thread uses the damage watch, image and scaler. A second call finds nothing left to
    // join or free, so the destructor can follow an explicit stop. It must not be called from a
    // handler, as that thread would have to join itself.
    running_ = false;
    if (pictures_.joinable()) pictures_.join();
    if (sound_.joinable()) sound_.join();
    damage_.reset();
    releaseImage();
    if (scaler_) sws_freeContext(scaler_);
    scaler_ = nullptr;
  }

  std::int64_t missedPictures() const override { return missed_.load(); }

 private:
  // Turns the display and the optional source rectangle, which is relative to that display, into
  // root coordinates. On a 3840 by 1080 screen with the display at x 1920, a source at x 1500 of
  // width 800 starts at 3420 and is cut at 3840, leaving a width of 420.
  GrabArea areaFor(const ScreenStreamConfig& config) const {
    ScreenRect display{0, 0, static_cast<double>(DisplayWidth(display_->get(), DefaultScreen(display_->get()))),
                       static_cast<double>(DisplayHeight(display_->get(), DefaultScreen(display_->get())))};
    const ScreenRect screen = display;
    for (const ScreenDisplay& d : displays_) {
      // An id that isn't in the list leaves the whole screen selected.
      if (d.id == config.display) display = d.frame;
    }
    ScreenRect area = config.source ? ScreenRect{display.x + config.source->x, display.y + config.source->y,
                                                 config.source->width, config.source->height}
                                    : display;
    // The server refuses a grab that reaches beyond the screen, so the area is clipped on each
    // side.
    const double left = std::max(area.x, 0.0), top = std::max(area.y, 0.0);
    const double right = std::min(area.x + area.width, screen.width);
    const double bottom = std::min(area.y + area.height, screen.height);
    // An area entirely off the screen would give a negative size; it becomes 0 and isn't grabbed.
    return {static_cast<int>(left), static_cast<int>(top), std::max(0, static_cast<int>(right - left)),
            std::max(0, static_cast<int>(bottom - top))};
  }

  void releaseImage() {
    if (image_) {
      // The order is server first, then the image, then this process's mapping, so nobody is left
      // using memory that is already unmapped.
      if (usingShm_) XShmDetach(display_->get(), &segment_);
      XDestroyImage(image_);
      image_ = nullptr;
    }
    if (usingShm_ && segment_.shmaddr) {
      shmdt(segment_.shmaddr);
      segment_.shmaddr = nullptr;
    }
    usingShm_ = false;
  }

  // Returns true with a shared image ready or, without shared memory, to let grab() use XGetImage;
  // false for an empty area.
  bool prepareImage(const GrabArea& area) {
    // Only the size matters here, as the position is given with each grab; an area that just moves
    // keeps its image.
    if (image_ && area.width == image_->width && area.height == image_->height) return true;
    releaseImage();
    if (area.width <= 0 || area.height <= 0) return false;
    ::Display* display = display_->get();
    const int screen = DefaultScreen(display);
    if (shm_) {
      image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                               ZPixmap, nullptr, &segment_, static_cast<unsigned>(area.width),
                               static_cast<unsigned>(area.height));
      if (image_) {
        // Sized by bytes_per_line, since rows can be padded beyond the width.
        segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                                IPC_CREAT | 0600);
        segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        // Marked for removal at once: it goes when both sides detach, even after a crash.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        // Linux lets the server attach a segment marked for removal as long as this process still
        // has it attached.
        segment_.readOnly = False;
        if (segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment_)) {
          // Waits until the server has handled the attach request before the first grab depends on
          // it.
          XSync(display, False);
          usingShm_ = true;
          return true;
        }
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        segment_.shmaddr = nullptr;
      }
      // Shared memory isn't tried again for this stream; later grabs go through XGetImage.
      shm_ = false;
    }
    return true;
  }

  // The grabbed area, or null when it can't be read now.
  XImage* grab(const GrabArea& area) {
    ::Display* display = display_->get();
    const ::Window root = DefaultRootWindow(display);
    if (!prepareImage(area)) return nullptr;
    if (usingShm_) {
      // Fills the existing memory in place, so the returned image holds these pixels until the
      // next grab.
      if (!XShmGetImage(display, root, image_, area.x, area.y, AllPlanes)) return nullptr;
      return image_;
    }
    // XGetImage allocates a new image each time, so the previous one is freed first.
    releaseImage();
    image_ = XGetImage(display, root, area.x, area.y, static_cast<unsigned>(area.width),
                       static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    return image_;
  }

  // Makes a damage watch for the configuration's window, or paces by the clock alone.
  void watch(std::uint32_t window) {
    watched_ = window;
    // The old watch ends before a new one is made on the same connection.
    damage_.reset();
    if (window) damage_ = X11WindowDamage::watch(display_->get(), window);
    // Keeps damage_ set in every case, as the grab loop uses it without a check. This covers both
    // window 0 and a window that can't be watched.
    if (!damage_) damage_ = std::make_unique<EveryFrameDamage>();
  }

  // Each turn copies the configuration, waits for the pacing, grabs, converts and hands over one
  // picture. It ends when running_ is cleared or the screen stays unreadable.
  void grabLoop() {
    lowerPriority();
    GrabPacing pacing({&ScreenCapture::hostTime, [](double until) {
                         const double wait = until - ScreenCapture::hostTime();
                         if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
                       }});
    // Counts failures in a row; a good grab sets it back to 0. With one try a frame at 60 frames a
    // second, the limit of 120 is about two seconds.
    int failures = 0;
    std::optional<ScreenStreamConfig> was;
    while (running_) {
      ScreenStreamConfig config;
      {
        std::scoped_lock guard(lock_);
        // Copied so that the lock isn't held during the grab and update() doesn't wait for it.
        config = config_;
      }
      // The first turn must get here even for window 0: watched_ starts at 0 as well, and damage_
      // would stay null.
      if (!was || config.window != watched_) watch(config.window);
      // An empty `was` equals no configuration, so the first turn forces a picture too. After a
      // change the new area or size is shown even if nothing on the screen moves.
      if (!(was == config)) pacing.force();
      was = config;
      // A short wait, so a stop or a new configuration is seen soon.
      const bool due = pacing.next(*damage_, config.frameRate, 0.1);
      missed_ = pacing.missed();
      if (!due) continue;
      const GrabArea area = areaFor(config);
      XImage* image = area.width > 0 ? grab(area) : nullptr;
      // The scaler is told to expect four bytes a pixel, so another depth counts as a failed grab.
      if (image && image->bits_per_pixel == 32 && config.width > 0 && config.height > 0) {
        failures = 0;
        // Taken right after the grab, so the time spent converting doesn't shift the picture.
        const double time = ScreenCapture::hostTime();
        // The scaler is built for fixed sizes and is kept as long as the area and the output size
        // stay the same.
        if (!(area == scaledArea_) || config.width != scaledWidth_ || config.height != scaledHeight_) {
          if (scaler_) sws_freeContext(scaler_);
          // Equal sizes only convert: no scaling filter runs.
          const bool same = area.width == config.width && area.height == config.height;
          scaler_ = sws_getContext(area.width, area.height, AV_PIX_FMT_BGRA, config.width, config.height,
                                   AV_PIX_FMT_NV12, same ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
          if (scaler_) {
            // BGRA from the server to BT.709 video range.
            const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
            // The 1 marks the source as full range and the 0 the target as video range. Brightness
            // 0 and 1 << 16, which is 1.0 in fixed point, for contrast and saturation leave the
            // colours unchanged.
            sws_setColorspaceDetails(scaler_, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
          }
          scaledArea_ = area;
          scaledWidth_ = config.width;
          scaledHeight_ = config.height;
        }
        if (scaler_) {
          auto picture = pool_.take(config.width, config.height);
          const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(image->data)};
          const int sourceStride[1] = {image->bytes_per_line};
          // NV12 has two planes, luma and interleaved chroma, with rows of the same stride here.
          std::uint8_t* target[2] = {picture->luma(), picture->chroma()};
          const int targetStride[2] = {picture->stride, picture->stride};
          sws_scale(scaler_, source, sourceStride, 0, area.height, target, targetStride);
          if (handlers_.picture) handlers_.picture(std::move(picture), time);
        }
      } else if (area.width > 0 && ++failures >= 120) {
        // Ends the sound thread too. Both threads still have to be joined by stop().
        running_ = false;
        if (handlers_.stopped) {
          handlers_.stopped(std::make_exception_ptr(ScreenCaptureError("The screen can't be read.")));
        }
        return;
      } else {
        // Try again on the next frame, changed or not.
        pacing.force();
      }
    }
  }

  // Reads blocks of 960 frames, 20 ms at 48 kHz, until the stream stops or a read fails. The
  // pictures go on without it.
  void soundLoop() {
    lowerPriority();
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = 48'000;
    spec.channels = 2;
    constexpr int frames = 960;
    pa_buffer_attr attributes{};
    // The largest value leaves this limit to the server.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // Asks for deliveries of one block, 960 * 2 * 4 = 7680 bytes, instead of larger and later
    // ones.
    attributes.fragsize = frames * 2 * sizeof(float);
    int error = 0;
    // This source is the monitor of the default output: what is being played, not a microphone.
    pa_simple* stream = pa_simple_new(nullptr, "Ombrel", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                                      "Clips", &spec, nullptr, &attributes, &error);
    // No sound server: clips go without sound.
    if (!stream) return;
    while (running_) {
      // A new buffer for each block, because the handler receives it and may keep it.
      auto samples = std::make_shared<std::vector<float>>(frames * 2);
      if (pa_simple_read(stream, samples->data(), samples->size() * sizeof(float), &error) < 0) break;
      const double duration = static_cast<double>(frames) / 48'000.0;
      if (handlers_.sound) {
        // The read returns once the block is full, so its first sample lies one duration, 0.02 s,
        // before now.
        handlers_.sound(CapturedSound{std::move(samples), 48'000, 2,
                                      ScreenCapture::hostTime() - duration, duration});
      }
    }
    pa_simple_free(stream);
  }

  Handlers handlers_;
  // Guards config_.
  std::mutex lock_;
  ScreenStreamConfig config_;
  std::unique_ptr<DisplayHandle> display_;
  std::vector<ScreenDisplay> displays_;
  // Whether shared memory is still worth trying; usingShm_ tells whether the current image lies in
  // segment_.
  bool shm_ = false;
  bool usingShm_ = false;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  SwsContext* scaler_ = nullptr;
  PicturePool pool_;
  std::unique_ptr<DamageSource> damage_;
  std::uint32_t watched_ = 0;
  std::atomic<std::int64_t> missed_{0};
  // Sizes the scaler was built for. They start at zero, so the first real area builds one.
  GrabArea scaledArea_;
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  std::atomic<bool> running_{false};
  std::thread pictures_;
  std::thread sound_;
};

}  // namespace

ShareableContent X11ScreenCapture::content() {
  // Lives for this one reading and closes on return, also when reading throws.
  const DisplayHandle display;
  return readContent(display.get());
}

std::unique_ptr<ScreenStream> X11ScreenCapture::start(const ScreenStreamConfig& config,
                                                      ScreenStream::Handlers handlers) {
  return std::make_unique<X11Stream>(config, std::move(handlers));
}

}  // namespace ombrel
