/*
 * Turns the settings record to and from JSON, writes it to disk and works out full-screen sizes
 * for the current display. load() reads through decode(), which starts from a default record and
 * overwrites what it can read; the plain save() makes the folders, writes the document from
 * encode() and then runs one process-wide hook. The size functions share the list in
 * fullscreenChoices(), and a stored width and height count only while they match an entry of it.
 * decode() and encode() name the keys separately, so a new setting needs a line in both.
 */
#include "core/preferences.h"

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/decoding_error.h"
#include "base/json_read.h"
#include "base/json_store.h"
#include "base/log.h"
#include "core/identifiers.h"
#include "core/paths.h"

using json = nlohmann::json;

namespace ombrel {

namespace {

// Leaves the field untouched when no flag can be read, which is how decode() keeps the member
// initialisers of a fresh record as its defaults.
void readBool(const json& document, const char* key, bool& field) {
  if (auto value = JSONRead::flag(JSONRead::member(document, key))) field = *value;
}

void readInteger(const json& document, const char* key, std::int64_t& field) {
  if (auto value = JSONRead::lenientInteger(JSONRead::member(document, key))) field = *value;
}

// Replaces the whole set rather than adding to it; repeated texts in the list collapse into one.
void readTexts(const json& document, const char* key, std::set<std::string>& field) {
  if (auto value = JSONRead::texts(JSONRead::member(document, key))) {
    field = std::set<std::string>(value->begin(), value->end());
  }
}

// The hook sits beside its own lock because save() and setAfterWrite() may run on different
// threads.
struct AfterWrite {
  // Guards hook.
  std::mutex lock;
  std::function<void()> hook;
};

AfterWrite& afterWrite() {
  // Allocated once and never deleted, so a save() that runs while statics are being destroyed at
  // exit still finds a live mutex.
  static auto* state = new AfterWrite{};
  return *state;
}

double shape(double width, double height) { return width / height; }

// Compares the ratios, not the sizes: 1366 x 768 (1.779) counts as the shape of 1920 x 1080
// (1.778), while 1920 x 1200 (1.6) does not. Both heights must be above zero, which the callers
// test for the screen first.
bool sameShape(double width, double height, const Resolution::ScreenSize& screen) {
  return std::abs(shape(width, height) - shape(screen.width, screen.height)) < 0.02;
}

}  // namespace

std::string Resolution::plainText() const {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string Resolution::displayText() const {
  return std::to_string(width) + " \u00D7 " + std::to_string(height);
}

const std::array<Resolution, 6>& Resolution::fullscreenChoices() {
  static constexpr std::array<Resolution, 6> choices{
      {{1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160}, {3840, 2400}}};
  return choices;
}

Resolution::ScreenSize Resolution::screenSize(const Displays& displays) {
  const auto screen = displays.firstScreen();
  if (!screen) return {1920, 1200};
  // The inset decides the shape: a screen of 1512 x 982 with an inset of 32 gives 1512 x 950, a
  // ratio of 1.592 that matches 1.6 within the tolerance, where 1512 x 982 (1.540) would not.
  return {screen->width, screen->height - screen->topInset};
}

bool Resolution::matchesScreenShape(std::int64_t width, std::int64_t height,
                                    const Displays& displays) {
  const ScreenSize screen = screenSize(displays);
  // Written as a negation so that a NaN height is turned away along with zero and negative ones,
  // before it becomes a divisor.
  if (!(screen.height > 0)) return false;
  return sameShape(static_cast<double>(width), static_cast<double>(height), screen);
}

Resolution Resolution::defaultFullscreen() { return defaultFullscreen(*Displays::shared()); }

Resolution Resolution::defaultFullscreen(const Displays& displays) {
  const ScreenSize screen = screenSize(displays);
  if (!(screen.height > 0)) return {1920, 1080};
  // Keeps the order of the offered sizes, smallest first within a shape, so the loop below returns
  // the smallest that fits: a 2560 x 1440 screen gets 1920 x 1080.
  std::vector<Resolution> kept;
  for (const Resolution& choice : fullscreenChoices()) {
    if (sameShape(static_cast<double>(choice.width), static_cast<double>(choice.height), screen))
      kept.push_back(choice);
  }
  // Reached by shapes no offered size has, such as 3440 x 1440 (2.389), which then gets 1920 x
  // 1080.
  if (kept.empty()) kept = {{1920, 1080}, {2560, 1440}};
  // A game asked to fill a smaller screen at a larger size shows only part of itself.
  for (const Resolution& choice : kept) {
    if (static_cast<double>(choice.width) <= screen.width &&
        static_cast<double>(choice.height) <= screen.height)
      return choice;
  }
  // The casts drop any fraction of a pixel, so the result never exceeds the screen.
  return {static_cast<std::int64_t>(screen.width), static_cast<std::int64_t>(screen.height)};
}

Resolution Resolution::fitted(std::int64_t width, std::int64_t height, std::int64_t maxWidth,
                              std::int64_t maxHeight) {
  if (maxWidth >= width && maxHeight >= height) return {width, height};
  std::optional<Resolution> bestOfShape;
  std::optional<Resolution> best;
  // Sizes are ranked by pixel count, since neither width nor height alone orders the list.
  const auto area = [](const Resolution& size) { return size.width * size.height; };
  for (const Resolution& choice : fullscreenChoices()) {
    if (choice.width > maxWidth || choice.height > maxHeight) continue;
    if (!best || area(choice) > area(*best)) best = choice;
    // Cross-multiplied to compare shapes exactly in integers, without the tolerance of
    // sameShape(). For 3840 x 2160 within 3024 x 1964, the largest fitting size is 2560 x 1600,
    // but 2560 x 1440 wins because 2160 * 2560 equals 3840 * 1440.
    if (height * choice.width == width * choice.height &&
        (!bestOfShape || area(choice) > area(*bestOfShape))) {
      bestOfShape = choice;
    }
  }
  if (bestOfShape) return *bestOfShape;
  if (best) return *best;
  // This result can exceed the bounds, so callers can't take them as guaranteed.
  return {width, height};
}

Resolution Resolution::fittedToMainDisplay(std::int64_t width, std::int64_t height,
                                           const Displays& displays) {
  const auto mode = displays.mainDisplayMode();
  if (!mode) return {width, height};
  return fitted(width, height, mode->width * 2, mode->height * 2);
}

bool Preferences::proxyAutoDetectFor(const BottleID& bottle) const {
  return proxyAutoDetect.contains(bottle.rawValue());
}

void Preferences::setProxyAutoDetect(bool on, const BottleID& bottle) {
  if (on) {
    proxyAutoDetect.insert(bottle.rawValue());
  } else {
    proxyAutoDetect.erase(bottle.rawValue());
  }
}

Resolution Preferences::fullscreenResolution() const {
  const Resolution stored{fullscreenWidth, fullscreenHeight};
  for (const Resolution& choice : Resolution::fullscreenChoices()) {
    if (choice == stored) return stored;
  }
  // Asks the shared displays on each call, so a player without an offered size stored, 0 x 0
  // included, can get another answer after a change of screen.
  return Resolution::defaultFullscreen();
}

Resolution Preferences::fullscreenResolution(const Resolution& defaultSize) const {
  const Resolution stored{fullscreenWidth, fullscreenHeight};
  for (const Resolution& choice : Resolution::fullscreenChoices()) {
    if (choice == stored) return stored;
  }
  return defaultSize;
}

Preferences Preferences::decode(const json& document) {
  if (!document.is_object()) throw DecodingError("The settings are not a JSON object.");
  Preferences preferences;
  // A record without a schema reads as 0, which the step below turns into 1.
  preferences.schema = 0;
  if (const auto found = document.find("schema"); found != document.end()) {
    preferences.schema = JSONRead::lenientInteger(*found).value_or(Preferences().schema);
  }
  // Only numbers below 2 are levelled to 1; a schema of 3 stays 3 and encode() writes it back.
  if (preferences.schema < 2) preferences.schema = 1;
  readBool(document, "performanceHUD", preferences.performanceHUD);
  readTexts(document, "rawMouseOff", preferences.rawMouseOff);
  readInteger(document, "fullscreenWidth", preferences.fullscreenWidth);
  readInteger(document, "fullscreenHeight", preferences.fullscreenHeight);
  readBool(document, "largeStoreWindows", preferences.largeStoreWindows);
  preferences.engineID = JSONRead::text(JSONRead::member(document, "engineID"));
  readBool(document, "usePreviousEngine", preferences.usePreviousEngine);
  readBool(document, "installEngineUpdates", preferences.installEngineUpdates);
  readBool(document, "showSteamArtwork", preferences.showSteamArtwork);
  readBool(document, "scanCrossOver", preferences.scanCrossOver);
  readBool(document, "rawMouseForAddedGames", preferences.rawMouseForAddedGames);
  readBool(document, "debugLogging", preferences.debugLogging);
  readBool(document, "performanceSwitchesOff", preferences.performanceSwitchesOff);
  readTexts(document, "proxyAutoDetect", preferences.proxyAutoDetect);
  // The kind is tested first because get_ref() throws on a value that is no string; a string that
  // names no known size falls back to automatic.
  if (const auto found = document.find("shaderCacheSize");
      found != document.end() && found->is_string()) {
    preferences.shaderCacheSize = shader_cache_size::fromRaw(found->get_ref<const std::string&>())
                                      .value_or(ShaderCacheSize::automatic);
  }
  readBool(document, "gamesFirst", preferences.gamesFirst);
  readBool(document, "playStationAsXbox", preferences.playStationAsXbox);
  // Three states: on, off and never chosen. encode() leaves the key out for the last, so it
  // survives a round trip.
  preferences.quitStoreAfterPlay = JSONRead::flag(JSONRead::member(document, "quitStoreAfterPlay"));
  return preferences;
}

json Preferences::encode() const {
  json document = json::object();
  document["schema"] = schema;
  document["performanceHUD"] = performanceHUD;
  document["rawMouseOff"] = rawMouseOff;
  document["fullscreenWidth"] = fullscreenWidth;
  document["fullscreenHeight"] = fullscreenHeight;
  document["largeStoreWindows"] = largeStoreWindows;
  if (engineID) document["engineID"] = *engineID;
  document["usePreviousEngine"] = usePreviousEngine;
  document["installEngineUpdates"] = installEngineUpdates;
  document["showSteamArtwork"] = showSteamArtwork;
  document["scanCrossOver"] = scanCrossOver;
  document["rawMouseForAddedGames"] = rawMouseForAddedGames;
  document["debugLogging"] = debugLogging;
  document["performanceSwitchesOff"] = performanceSwitchesOff;
  document["proxyAutoDetect"] = proxyAutoDetect;
  document["shaderCacheSize"] = std::string(rawValue(shaderCacheSize));
  document["gamesFirst"] = gamesFirst;
  document["playStationAsXbox"] = playStationAsXbox;
  if (quitStoreAfterPlay) document["quitStoreAfterPlay"] = *quitStoreAfterPlay;
  return document;
}

Preferences Preferences::load() {
  const JSONStore store(Paths::settingsFile());
  return store.load([](const json& document) { return decode(document); }).value_or(Preferences());
}

// Neither creates folders nor runs the hook; the overload without a file adds both.
void Preferences::save(const std::filesystem::path& file) const {
  const JSONStore store(file);
  store.save(encode());
}

bool Preferences::save() const {
  try {
    Paths::createFolders();
  } catch (const std::exception& error) {
    Log::error("state", "settings.save-failed", {{"error", error.what()}});
    // Returns ahead of the hook, since the file was never attempted; a failed write further down
    // still reaches it.
    return false;
  }
  bool saved = true;
  try {
    save(Paths::settingsFile());
  } catch (const std::exception& error) {
    Log::error("state", "settings.save-failed", {{"error", error.what()}});
    saved = false;
  }
  std::function<void()> hook;
  {
    AfterWrite& state = afterWrite();
    std::scoped_lock lock(state.lock);
    // Copied under the lock but called after its release, so a hook may itself call
    // setAfterWrite() without a deadlock.
    hook = state.hook;
  }
  if (hook) hook();
  return saved;
}

void Preferences::setAfterWrite(std::function<void()> hook) {
  AfterWrite& state = afterWrite();
  std::scoped_lock lock(state.lock);
  // A save() that has already copied the old hook can still run it after this returns, so whatever
  // that hook refers to must outlive such a call.
  state.hook = std::move(hook);
}

}  // namespace ombrel
