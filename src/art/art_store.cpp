/*
 * Serves pictures, icons, logos and ambiences from memory, and otherwise loads them on workers and
 * reports back on the main thread. A request for a picture tries memory, then joins an equal
 * request under way, then gives up if the address failed a short while ago, and only then starts
 * work. Steam art is looked for on disk before it is downloaded; local files are just decoded. The
 * maps and caches in the shared state are touched on the main thread alone, so they need no lock,
 * and worker code gets copies of what it needs.
 */
#include "art/art_store.h"

#include <system_error>

#include "art/art_decoder.h"
#include "art/steam_art.h"
#include "base/app_removing.h"
#include "base/data_folders.h"
#include "core/paths.h"

namespace ombrel {

namespace {

using Request = std::pair<std::string, ArtSize>;

// Orders requests by address and then size. The fields of a full size are flattened to zero so
// that two full sizes count as the same key, as they do under ArtSize's own equality.
struct RequestLess {
  bool operator()(const Request& a, const Request& b) const {
    if (a.first != b.first) return a.first < b.first;
    const auto key = [](const ArtSize& size) {
      return std::make_tuple(size.isFull, size.isFull ? 0 : size.width, size.isFull ? 0 : size.height,
                             size.isFull ? false : size.fill);
    };
    return key(a.second) < key(b.second);
  }
};

using Loaded = std::optional<ArtDecoder::Loaded>;

}  // namespace

// Held by shared pointer so that work under way can refer to it weakly. Once the store is gone,
// late results are dropped and the callbacks still waiting are not called.
struct ArtStore::State : std::enable_shared_from_this<ArtStore::State> {
  Inputs inputs;
  ArtCache cache;
  ArtAmbienceCache ambiences;
  LogoCache logos;

  // One caller of a request. Callers that share a decode may differ in whether the picture goes
  // into the memory cache, so the wish is kept for each.
  struct Waiter {
    bool keep = false;
    std::function<void(QImage)> done;
  };
  // Three kinds of work are merged separately: decodes by address and size, downloads by address
  // alone, ambiences by hero address. A cover wanted at 320 × 480 and at 640 × 960 has two entries
  // here but at most one download at a time.
  std::map<Request, std::vector<Waiter>, RequestLess> inFlight;
  // When an address last failed, whatever the size asked for. Ambiences have their own record,
  // since a picture and its ambience can fail independently.
  std::map<std::string, Date> missed;
  std::map<std::string, std::vector<std::function<void(std::shared_ptr<const Bytes>)>>> fetches;
  std::map<std::string, std::vector<std::function<void(const ArtAmbience&)>>> ambienceTasks;
  std::map<std::string, Date> ambienceMissed;

  // The cache limits are read from the member, not from the argument that has just been moved
  // from; this relies on the inputs being declared before the caches.
  explicit State(Inputs given)
      : inputs(std::move(given)), cache(inputs.cacheLimit), logos(inputs.logoLimit) {}

  std::weak_ptr<State> weak() { return weak_from_this(); }

  // Runs `work` on a worker; what it gives comes back to `then` on the main thread while the
  // store lives.
  template <class Result>
  void background(ArtWorkers::Priority priority, std::function<Result(std::stop_token)> work,
                  std::function<void(State&, Result)> then) {
    // The worker holds the queue as a plain pointer, so the queue must outlive every job, even one
    // that ends after the store is gone.
    inputs.workers->run(priority, [weak = weak(), work = std::move(work), then = std::move(then),
                                   main = inputs.main](std::stop_token stop) mutable {
      // Kept behind a shared pointer so that the posted function can be copied without copying the
      // result.
      auto result = std::make_shared<Result>(work(stop));
      main->post([weak, then = std::move(then), result] {
        if (const auto self = weak.lock()) then(*self, std::move(*result));
      });
    });
  }

  bool recentlyMissed(const std::map<std::string, Date>& misses, const std::string& url) {
    const auto found = misses.find(url);
    // Old entries are not removed; they merely stop counting once the window has passed, and the
    // next failure overwrites the time.
    return found != misses.end() && inputs.now().secondsSince(found->second) < missWindow;
  }

  // Ends a request for everyone who joined it. No result means failure: the address is marked as
  // missed and each caller gets a null image.
  void finish(const Request& request, Loaded loaded) {
    const auto found = inFlight.find(request);
    if (found == inFlight.end()) return;
    std::vector<Waiter> waiters = std::move(found->second);
    // Erased before the callbacks run, since one of them may ask for the same picture again and
    // would otherwise join a request that has already ended.
    inFlight.erase(found);
    if (!loaded) missed[request.first] = inputs.now();
    for (Waiter& waiter : waiters) {
      QImage image;
      if (loaded) {
        if (const auto* picture = std::get_if<ArtDecoder::Picture>(&*loaded)) {
          // The native size goes in with the reduced picture, and what the cache returns is what
          // the caller gets. A picture read whole takes the other route, because no native size is
          // known for it.
          image = waiter.keep ? cache.insert(picture->image, picture->nativeWidth,
                                             picture->nativeHeight, request.first, request.second)
                              : picture->image;
        } else {
          const QImage& whole = std::get<ArtDecoder::Whole>(*loaded).image;
          image = waiter.keep ? cache.insertWhole(whole, request.first, request.second) : whole;
        }
      }
      if (waiter.done) waiter.done(image);
    }
  }

  // One download per address, whoever asks; the bytes land in the disk cache when they are a
  // picture.
  void fetch(const std::string& url, ArtKind kind, std::int64_t appID,
             std::function<void(std::shared_ptr<const Bytes>)> done) {
    // The caller is listed first; if it isn't alone, a download is already under way and will
    // serve it too. A hero and its ambience asked for together share one this way.
    auto& waiting = fetches[url];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1) return;
    // Copied here on the main thread, so the worker never reaches into the state.
    auto download = inputs.download;
    background<std::shared_ptr<const Bytes>>(
        ArtWorkers::Priority::userInitiated,
        [url, kind, appID, download](std::stop_token stop) -> std::shared_ptr<const Bytes> {
          if (!download) return nullptr;
          auto bytes = download(kind, appID, stop);
          // Bytes that are no picture, such as an error page, count as a failed download and never
          // reach the disk cache.
          if (!bytes || !ArtDecoder::isImage(*bytes)) return nullptr;
          try {
            Paths::createFolders();
            // Through the held art folder: a link in its place is refused.
            const std::filesystem::path file = ArtAddress::diskFile(url);
            DataFolders::writeOwnerOnly(
                file.parent_path(), file.filename().string(),
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
          } catch (const std::exception&) {
            // The picture is shown all the same; the next start downloads it again.
          }
          return std::make_shared<const Bytes>(std::move(*bytes));
        },
        [url](State& self, std::shared_ptr<const Bytes> bytes) {
          auto found = self.fetches.find(url);
          if (found == self.fetches.end()) return;
          auto waiters = std::move(found->second);
          self.fetches.erase(found);
          // Waiters get a null pointer on failure and are called unchecked, so fetch() must be
          // given a callback that isn't empty.
          for (auto& waiter : waiters) waiter(bytes);
        });
  }

  // A picture the store's client keeps, else the disk cache file of the address.
  static Loaded fromDisk(const std::optional<LeftFile>& left, const std::string& url,
                         const ArtSize& size) {
    // The client's own file comes first and must lie inside its folder. If it is missing or can't
    // be decoded, the disk cache is tried; none from both tells the caller to download.
    if (left) {
      if (auto picture = ArtDecoder::picture(left->file, size, left->within))
        return ArtDecoder::Loaded{std::move(*picture)};
    }
    if (auto picture = ArtDecoder::picture(ArtAddress::diskFile(url), size))
      return ArtDecoder::Loaded{std::move(*picture)};
    return std::nullopt;
  }

  static void keepAmbience(const ArtAmbience& made, const std::string& url,
                           const std::filesystem::path& local) {
    // Its folder would make the data root again behind the app's removal.
    if (AppRemoving::underway()) return;
    // Failing to make the folders only costs the stored copy: the ambience already made is still
    // delivered, and is made again when memory no longer has it.
    try {
      Paths::createFolders();
    } catch (const std::exception&) {
      return;
    }
    ArtAmbienceMaker::store(made, ArtAmbienceMaker::fileURL(url, local));
  }

  std::optional<LeftFile> leftFile(std::int64_t appID, ArtKind kind) const {
    if (!inputs.leftByStore) return std::nullopt;
    return inputs.leftByStore(appID, kind);
  }

  // The request must be listed in inFlight before this is called, because finish() does nothing
  // for one it can't find. Control goes from a worker's disk read back to the main thread, then if
  // needed through the download and a second worker job that decodes the bytes. Each way out ends
  // in finish(), so no caller is left waiting while the store lives.
  void startSteam(const Request& request, ArtKind kind, std::int64_t appID) {
    const auto left = leftFile(appID, kind);
    background<Loaded>(
        ArtWorkers::Priority::userInitiated,
        [left, url = request.first, size = request.second](std::stop_token) {
          return fromDisk(left, url, size);
        },
        [request, kind, appID](State& self, Loaded loaded) {
          if (loaded) {
            self.finish(request, std::move(loaded));
            return;
          }
          // The callback is stored in the state's own map, so a strong pointer here would make the
          // state keep itself alive.
          self.fetch(request.first, kind, appID,
                     [weak = self.weak(), request](std::shared_ptr<const Bytes> bytes) {
                       const auto state = weak.lock();
                       if (!state) return;
                       if (!bytes) return state->finish(request, std::nullopt);
                       // The fetched bytes are decoded as they came, not read back from disk.
                       state->background<Loaded>(
                           ArtWorkers::Priority::userInitiated,
                           [bytes, request](std::stop_token) -> Loaded {
                             if (auto picture =
                                     ArtDecoder::picture(*bytes, request.second, request.first))
                               return ArtDecoder::Loaded{std::move(*picture)};
                             return std::nullopt;
                           },
                           [request](State& again, Loaded decoded) {
                             again.finish(request, std::move(decoded));
                           });
                     });
        });
  }
};

ArtStore::ArtStore(Inputs inputs) : state_(std::make_shared<State>(std::move(inputs))) {
  // Inputs without workers get a pool of their own, so background() can rely on one being there.
  if (!state_->inputs.workers) state_->inputs.workers = std::make_shared<ArtWorkers>();
}

ArtStore::~ArtStore() = default;

const ArtCache& ArtStore::cache() const { return state_->cache; }
const LogoCache& ArtStore::logos() const { return state_->logos; }

ArtLogo ArtStore::logo(const std::string& url, const QImage& image) {
  // Looked up by address alone: once a logo is held, the image passed in is not measured again.
  if (auto held = state_->logos.logo(url)) return *held;
  ArtLogo measured = measureLogo(image);
  // The uncut picture is what was decoded; its bytes are the cost.
  state_->logos.insert(measured, LogoCache::cost(image), url);
  return measured;
}

ArtSize ArtStore::defaultSize(ArtKind kind) const {
  return ArtAddress::defaultSize(kind, state_->inputs.screenScale);
}

// Never starts a load. Without a size it gives the largest picture held for the address; a null
// image means nothing suitable is in memory.
QImage ArtStore::cachedImage(const GameItem::Art& art, ArtKind kind, std::optional<ArtSize> size) {
  const auto url = ArtAddress::url(art, kind);
  if (!url) return {};
  return size ? state_->cache.image(*url, *size) : state_->cache.largestImage(*url);
}

// The callback runs inside this call when the answer is known at once, and later on the main
// thread otherwise, so callers must have their own state ready before they ask.
void ArtStore::image(const GameItem::Art& art, ArtKind kind, std::optional<ArtSize> size, bool keep,
                     std::function<void(QImage)> done) {
  State& state = *state_;
  const auto url = ArtAddress::url(art, kind);
  const auto nothing = [&] {
    if (done) done(QImage());
  };
  if (!url) return nothing();
  const ArtSize asked = size.value_or(defaultSize(kind));
  // Memory comes before the other checks, so a held picture is served even offline or just after a
  // failed load at another size.
  if (QImage held = state.cache.image(*url, asked); !held.isNull()) {
    if (done) done(held);
    return;
  }
  const Request request{*url, asked};
  if (const auto found = state.inFlight.find(request); found != state.inFlight.end()) {
    found->second.push_back({keep, std::move(done)});
    return;
  }
  // Spares a missing picture a new disk read and download each time a view asks; until the window
  // has passed, the answer is a null image.
  if (state.recentlyMissed(state.missed, *url)) return nothing();
  if (const auto* steam = std::get_if<GameItem::Art::Steam>(&art.value)) {
    // Offline, Steam art comes from memory only: scenes look the same on every machine.
    if (state.inputs.offline) return nothing();
    state.inFlight[request].push_back({keep, std::move(done)});
    state.startSteam(request, kind, steam->appID);
    return;
  }
  const auto& file = std::get<GameItem::Art::File>(art.value);
  // Listed before the work starts, so that equal requests made meanwhile join this one. A local
  // file has no download to fall back on: if it can't be decoded, the request has failed.
  state.inFlight[request].push_back({keep, std::move(done)});
  state.background<Loaded>(
      ArtWorkers::Priority::userInitiated,
      [path = file.url, asked](std::stop_token) { return ArtDecoder::load(path, asked); },
      [request](State& self, Loaded loaded) { self.finish(request, std::move(loaded)); });
}

QImage ArtStore::cachedIcon(const std::string& key) {
  return state_->cache.image(SteamArt::iconFile(key).string(), ArtSize::full());
}

// Icons are cached under their file path at full size. Unlike pictures, calls are neither merged
// nor remembered as missed: two quick calls decode twice, and an icon file that appears later is
// found by the next call.
void ArtStore::icon(const std::string& key, std::function<void(QImage)> done) {
  const std::filesystem::path file = SteamArt::iconFile(key);
  if (QImage held = state_->cache.image(file.string(), ArtSize::full()); !held.isNull()) {
    if (done) done(held);
    return;
  }
  state_->background<std::optional<ArtDecoder::Picture>>(
      ArtWorkers::Priority::utility,
      [file](std::stop_token) { return ArtDecoder::picture(file, ArtSize::full()); },
      [file, done = std::move(done)](State& self, std::optional<ArtDecoder::Picture> picture) {
        QImage image;
        if (picture)
          image = self.cache.insert(picture->image, picture->nativeWidth, picture->nativeHeight,
                                    file.string(), ArtSize::full());
        if (done) done(image);
      });
}

std::optional<ArtAmbience> ArtStore::cachedAmbience(const GameItem::Art& art) {
  const auto url = ArtAddress::url(art, ArtKind::hero);
  if (!url) return std::nullopt;
  return state_->ambiences.ambience(*url);
}

// Follows the same order as image(), but a failure hands out the fallback ambience instead of
// nothing. The fallback isn't cached, so cachedAmbience() still tells that there is no real one.
void ArtStore::ambience(const GameItem::Art& art, std::function<void(const ArtAmbience&)> done) {
  State& state = *state_;
  const auto url = ArtAddress::url(art, ArtKind::hero);
  const auto fallback = [&] {
    if (done) done(ArtAmbience::fallback());
  };
  if (!url) return fallback();
  if (const auto held = state.ambiences.ambience(*url)) {
    if (done) done(*held);
    return;
  }
  if (const auto found = state.ambienceTasks.find(*url); found != state.ambienceTasks.end()) {
    found->second.push_back(std::move(done));
    return;
  }
  if (state.recentlyMissed(state.ambienceMissed, *url)) return fallback();
  // Steam art sets the app ID and perhaps a left file, a local file sets the source. The worker
  // tells the two apart by whether the source is empty.
  std::optional<LeftFile> left;
  std::optional<std::int64_t> appID;
  std::filesystem::path source;
  if (const auto* steam = std::get_if<GameItem::Art::Steam>(&art.value)) {
    if (state.inputs.offline) return fallback();
    left = state.leftFile(steam->appID, ArtKind::hero);
    appID = steam->appID;
  } else {
    source = std::get<GameItem::Art::File>(art.value).url;
  }
  state.ambienceTasks[*url].push_back(std::move(done));
  // A square frame to fit brings the longest side of a larger picture down to smallSide, whichever
  // way it lies.
  const ArtSize small = ArtSize::frame(ArtAmbienceMaker::smallSide, ArtAmbienceMaker::smallSide, false);
  // The single end of both routes, from disk and from the download. The ambience is cached before
  // the waiters are called, because they may read it back through cachedAmbience().
  const auto deliver = [url = *url](State& self, std::optional<ArtAmbience> made) {
    auto found = self.ambienceTasks.find(url);
    if (found == self.ambienceTasks.end()) return;
    auto waiters = std::move(found->second);
    self.ambienceTasks.erase(found);
    if (made) {
      self.ambiences.insert(*made, url);
    } else {
      self.ambienceMissed[url] = self.inputs.now();
    }
    for (auto& waiter : waiters)
      if (waiter) waiter(made.value_or(ArtAmbience::fallback()));
  };
  state.background<std::optional<ArtAmbience>>(
      ArtWorkers::Priority::utility,
      [left, source, url = *url, small](std::stop_token) -> std::optional<ArtAmbience> {
        // The picture's own file names its ambience file, so a new picture gets a new one.
        const auto local = [&] {
          if (!source.empty()) return source;
          if (left) return left->file;
          return ArtAddress::diskFile(url);
        };
        // An ambience stored earlier saves decoding the picture at all.
        if (auto kept = ArtAmbienceMaker::stored(ArtAmbienceMaker::fileURL(url, local())))
          return kept;
        Loaded loaded;
        if (!source.empty()) {
          loaded = ArtDecoder::load(source, small);
        } else {
          loaded = State::fromDisk(left, url, small);
        }
        if (!loaded) return std::nullopt;
        const QImage& image = std::holds_alternative<ArtDecoder::Picture>(*loaded)
                                  ? std::get<ArtDecoder::Picture>(*loaded).image
                                  : std::get<ArtDecoder::Whole>(*loaded).image;
        auto made = ArtAmbienceMaker::ambience(image);
        if (made) State::keepAmbience(*made, url, local());
        return made;
      },
      [deliver, appID, url = *url, small](State& self, std::optional<ArtAmbience> made) {
        // A local file ends here either way. Steam art without a result goes on to the download,
        // and its waiters stay listed until deliver() runs.
        if (made || !appID) return deliver(self, std::move(made));
        self.fetch(url, ArtKind::hero, *appID,
                   [weak = self.weak(), deliver, small, url](std::shared_ptr<const Bytes> bytes) {
                     const auto alive = weak.lock();
                     if (!alive) return;
                     if (!bytes) return deliver(*alive, std::nullopt);
                     alive->background<std::optional<ArtAmbience>>(
                         ArtWorkers::Priority::utility,
                         [bytes, small, url](std::stop_token) -> std::optional<ArtAmbience> {
                           // Decoded at the small size from the shared bytes, independently of any
                           // hero decode that uses the same download.
                           const auto picture = ArtDecoder::picture(*bytes, small);
                           if (!picture) return std::nullopt;
                           auto fetched = ArtAmbienceMaker::ambience(picture->image);
                           // Named after the disk cache file the fetch has just written.
                           if (fetched) State::keepAmbience(*fetched, url, ArtAddress::diskFile(url));
                           return fetched;
                         },
                         deliver);
                   });
      });
}

}  // namespace ombrel
