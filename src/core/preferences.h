// The player's app-wide settings, kept in settings.json in the data root, and the
// full-screen sizes offered for games.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/shader_cache_size.h"
#include "platform/displays.h"

namespace ombrel {

class BottleID;

// A full-screen size in pixels.
struct Resolution {
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool operator==(const Resolution&) const = default;

  // "2560x1440"; also the size's identity.
  std::string id() const { return plainText(); }
  std::string plainText() const;
  // "2560 × 1440"
  std::string displayText() const;

  // The six offered sizes, in the order they are offered.
  static const std::array<Resolution, 6>& fullscreenChoices();

  // The size a new player gets: the first offered size of the screen's shape (else of
  // 1920 x 1080 and 2560 x 1440) that fits the screen, else the screen's own size. The
  // processor's name plays no part: on a PC it tells nothing of the graphics.
  static Resolution defaultFullscreen();
  static Resolution defaultFullscreen(const Displays& displays);

  struct ScreenSize {
    double width = 0;
    double height = 0;
    bool operator==(const ScreenSize&) const = default;
  };
  // The first screen's size less its top inset; 1920 x 1200 when there is no screen.
  static ScreenSize screenSize(const Displays& displays = *Displays::shared());
  // Whether width/height is within 0.02 of the first screen's shape.
  static bool matchesScreenShape(std::int64_t width, std::int64_t height,
                                 const Displays& displays = *Displays::shared());

  // The wanted size when it fits the bounds; else the largest fitting offered size, of the
  // same shape when one is; the wanted size again when no offered size fits.
  static Resolution fitted(std::int64_t width, std::int64_t height, std::int64_t maxWidth,
                           std::int64_t maxHeight);
  // fitted() with twice the main display's mode as bounds; the wanted size unchanged when
  // the mode can't be read.
  static Resolution fittedToMainDisplay(std::int64_t width, std::int64_t height,
                                        const Displays& displays = *Displays::shared());
};

struct Preferences {
  std::int64_t schema = 1;
  bool performanceHUD = false;
  // Tuning profiles whose raw mouse input the player switched off app-wide.
  std::set<std::string> rawMouseOff;
  // 0 x 0: not chosen.
  std::int64_t fullscreenWidth = 0;
  std::int64_t fullscreenHeight = 0;
  bool largeStoreWindows = true;
  // The release the player picked; absent: the automatic choice.
  std::optional<std::string> engineID;
  bool usePreviousEngine = false;
  bool installEngineUpdates = true;
  bool showSteamArtwork = true;
  bool scanCrossOver = true;
  bool rawMouseForAddedGames = false;
  bool debugLogging = false;
  bool performanceSwitchesOff = false;
  // Bottles in which proxy auto-detection is forced on.
  std::set<std::string> proxyAutoDetect;
  ShaderCacheSize shaderCacheSize = ShaderCacheSize::automatic;
  bool gamesFirst = true;
  bool playStationAsXbox = false;
  std::optional<bool> quitStoreAfterPlay;

  bool operator==(const Preferences&) const = default;

  bool proxyAutoDetectFor(const BottleID& bottle) const;
  void setProxyAutoDetect(bool on, const BottleID& bottle);

  // The stored size when it is an offered one, else the default size.
  Resolution fullscreenResolution() const;
  Resolution fullscreenResolution(const Resolution& defaultSize) const;

  // The stored record, or the defaults when there is none; never fails.
  static Preferences load();
  // Writes settings.json. Never throws: a failure is logged and the answer is false. Runs
  // the after-write hook after every attempt at writing the file.
  bool save() const;
  // Writes the record to the file through its JSON store; throws the store's error.
  void save(const std::filesystem::path& file) const;

  // The settings.json forms. Decoding is forgiving key by key: a missing key or one of the
  // wrong kind takes its default. A document that is not an object throws DecodingError.
  static Preferences decode(const nlohmann::json& document);
  nlohmann::json encode() const;

  // What save() runs after writing. The engine, which sits above this record, sets it at
  // start-up to move its memo's generation, since engineID and usePreviousEngine decide the
  // engine in use. Empty clears it.
  static void setAfterWrite(std::function<void()> hook);
};

}  // namespace ombrel
