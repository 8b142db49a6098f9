#include "launch/session_plan.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "base/own_folders.h"
#include "base/brand.h"
#include "base/error.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "bottles/bottle.h"
#include "core/localizer.h"
#include "platform/atomic_write.h"
#include "platform/online_displays.h"
#include "platform/user_folders.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace Session {

namespace {

std::string hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0f];
  }
  return text;
}

// The shortest text that reads back to the same number, always with a fractional part.
std::string decimal(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

void appendUTF16(std::string& out, std::string_view text) {
  for (char32_t scalar : Unicode::scalars(text)) {
    auto unit = [&](std::uint16_t value) {
      out += static_cast<char>(value & 0xff);
      out += static_cast<char>(value >> 8);
    };
    if (scalar >= 0x10000) {
      char32_t rest = scalar - 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (rest >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (rest & 0x3ff)));
    } else {
      unit(static_cast<std::uint16_t>(scalar));
    }
  }
}

std::string valueText(const RegistryFile::Value& value) {
  using V = RegistryFile::Value;
  return std::visit(
      [](const auto& payload) -> std::string {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, V::String>) {
          return "=s:" + payload.text;
        } else if constexpr (std::is_same_v<T, V::DWord>) {
          return "=d:" + std::to_string(payload.number);
        } else if constexpr (std::is_same_v<T, V::Binary>) {
          return "=b:" + hex(payload.bytes.data(), payload.bytes.size());
        } else if constexpr (std::is_same_v<T, V::MultiString>) {
          std::string bytes;
          for (const std::string& item : payload.items) {
            appendUTF16(bytes, item);
            bytes.append(2, '\0');
          }
          bytes.append(2, '\0');
          return "=m:" + hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        } else {
          return "=-";
        }
      },
      value.payload);
}

}  // namespace

std::string digest(std::string_view text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), out, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is unavailable.");
  }
  return hex(out, length);
}

std::string displayText(std::vector<Display> displays) {
  std::sort(displays.begin(), displays.end(),
            [](const Display& a, const Display& b) { return a.id < b.id; });
  if (displays.size() > 16) displays.resize(16);
  std::string text;
  for (const Display& display : displays) {
    if (!text.empty()) text += '\n';
    text += std::to_string(display.id) + (display.isMain ? " main " : " other ") +
            decimal(display.x) + "," + decimal(display.y) + " " + decimal(display.width) + "x" +
            decimal(display.height) + " pixels " + std::to_string(display.pixelWidth) + "x" +
            std::to_string(display.pixelHeight) + " mirror " + std::to_string(display.mirrors);
  }
  return text;
}

std::string displayText() { return displayText(DisplaySource::shared()->displays()); }

std::string registryText(const RegistryFile& file) {
  std::map<std::string, std::string> lines;
  for (const RegistryFile::Entry& entry : file.entries()) {
    std::string identity =
        Unicode::lowercased(entry.key) + std::string(1, '\0') + Unicode::lowercased(entry.name);
    lines[identity] = identity + valueText(entry.value);
  }
  std::string text;
  for (const auto& [identity, line] : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::optional<std::string> registryLines(const RegistryFile& file) {
  if (file.isEmpty()) return std::nullopt;
  return digest(registryText(file));
}

std::string replacingHome(std::string_view value, std::string_view home) {
  if (home.size() < 2) return std::string(value);
  std::string result;
  std::size_t at = 0;
  while (true) {
    std::size_t found = value.find(home, at);
    if (found == std::string_view::npos) break;
    result.append(value.substr(at, found - at));
    result += '~';
    at = found + home.size();
  }
  result.append(value.substr(at));
  return result;
}

Fingerprint fingerprint(const std::map<std::string, std::string>& environment,
                        std::string_view displays, int dpi, const RegistryFile& registry,
                        std::string_view home) {
  Fingerprint result;
  std::string text;
  for (const auto& [name, value] : environment) {
    if (!text.empty()) text += '\n';
    text += name + "=" + value;
    result[std::string(envPrefix) + name] = digest(replacingHome(value, home)).substr(0, 16);
  }
  result["env"] = digest(text);
  result["displays"] = digest(displays);
  result["dpi"] = digest(std::to_string(dpi));
  if (auto reg = registryLines(registry)) result["reg"] = *reg;
  return result;
}

Fingerprint fingerprint(const std::map<std::string, std::string>& environment,
                        std::string_view displays, int dpi, const RegistryFile& registry) {
  return fingerprint(environment, displays, dpi, registry, UserFolders::shared()->home().string());
}

Fingerprint currentFingerprint(const std::map<std::string, std::string>& environment, int dpi,
                               const RegistryFile& registry) {
  return fingerprint(environment, displayText(), dpi, registry);
}

Fingerprint withRegistry(const RegistryFile& registry, Fingerprint fingerprint) {
  if (auto reg = registryLines(registry)) {
    fingerprint["reg"] = *reg;
  } else {
    fingerprint.erase("reg");
  }
  return fingerprint;
}

std::shared_ptr<const DisplaySource> DisplaySource::shared() { return sharedHolder().get(); }

Shared<const DisplaySource>& DisplaySource::sharedHolder() {
  class XRandR final : public DisplaySource {
   public:
    std::vector<Display> displays() const override { return onlineDisplays(); }
  };
  static Shared<const DisplaySource> holder([] { return std::make_shared<const XRandR>(); });
  return holder;
}

}  // namespace Session

// Engines ----------------------------------------------------------------------------

bool SessionPlan::Engine::differs() const {
  return Paths::standardised(used).filename() != Paths::standardised(requested).filename();
}

// The plan ---------------------------------------------------------------------------

namespace {

Session::Fingerprint withoutVariables(const Session::Fingerprint& fingerprint) {
  Session::Fingerprint result;
  for (const auto& [key, value] : fingerprint) {
    if (!key.starts_with(Session::envPrefix)) result.emplace(key, value);
  }
  return result;
}

bool hasVariables(const Session::Fingerprint& fingerprint) {
  return std::any_of(fingerprint.begin(), fingerprint.end(),
                     [](const auto& item) { return item.first.starts_with(Session::envPrefix); });
}

}  // namespace

SessionPlan SessionPlan::decide(const std::optional<Session::Fingerprint>& saved,
                                const Session::Fingerprint& current, bool busy, bool running) {
  if (busy) return {false, false, false};
  if (!saved) return {true, true, true};
  if (withoutVariables(*saved) == withoutVariables(current)) {
    return running ? SessionPlan{false, false, false} : SessionPlan{false, true, true};
  }
  return {true, true, true};
}

std::vector<std::string> SessionPlan::reasons(const std::optional<Session::Fingerprint>& saved,
                                              const Session::Fingerprint& current) {
  if (!saved || saved->empty()) return {};
  std::set<std::string> keys;
  for (const auto& item : *saved) keys.insert(item.first);
  for (const auto& item : current) keys.insert(item.first);
  auto changed = [&](const std::string& key) {
    auto a = saved->find(key);
    auto b = current.find(key);
    if (a == saved->end() || b == current.end()) return true;
    return a->second != b->second;
  };
  std::vector<std::string> list;
  std::vector<std::string> variables;
  for (const std::string& key : keys) {
    if (!changed(key)) continue;
    (key.starts_with(Session::envPrefix) ? variables : list).push_back(key);
  }
  auto env = std::find(list.begin(), list.end(), "env");
  if (env != list.end() && hasVariables(*saved) && hasVariables(current) && !variables.empty()) {
    list.erase(env);
    list.insert(list.end(), variables.begin(), variables.end());
  }
  std::sort(list.begin(), list.end());
  return list;
}

std::optional<bool> SessionPlan::fingerprintMatches(
    std::string_view variable, std::string_view value,
    const std::optional<Session::Fingerprint>& saved, std::string_view home) {
  if (!saved || !hasVariables(*saved)) return std::nullopt;
  auto found = saved->find(std::string(Session::envPrefix) + std::string(variable));
  if (found == saved->end()) return false;
  return found->second == Session::digest(Session::replacingHome(value, home)).substr(0, 16);
}

std::optional<bool> SessionPlan::fingerprintMatches(
    std::string_view variable, std::string_view value,
    const std::optional<Session::Fingerprint>& saved) {
  return fingerprintMatches(variable, value, saved, UserFolders::shared()->home().string());
}

// The look -----------------------------------------------------------------------------

std::pair<SessionPlan::Look, Processes::Snapshot> SessionPlan::look(
    const BottleID& bottle, const std::optional<Store>& store, const fs::path& engine,
    const GameLibrary& /*library*/, std::chrono::milliseconds settleTime,
    const SnapshotSource& snapshot, const LockHolderEngine& lockHolder, std::stop_token stop,
    Clock& clock, const ProcessInfo& info) {
  Processes::Snapshot first = snapshot();
  const bool firstBusy = first.busyBottles.contains(bottle);
  auto leftoverOf = [&](const Processes::Snapshot& s) -> std::optional<std::vector<std::string>> {
    auto found = s.leftoverSessions.find(bottle);
    if (found == s.leftoverSessions.end() || found->second.empty()) return std::nullopt;
    return found->second;
  };
  const auto firstLeftover = leftoverOf(first);
  const bool secondLook = !firstBusy && firstLeftover.has_value();

  Processes::Snapshot current = first;
  if (secondLook) {
    clock.sleep(settleTime, stop);
    if (stop.stop_requested()) throw CancellationError();
    current = snapshot();
  }
  const bool clientRuns = store && current.clients.contains(*store);
  const bool join = secondLook ? (current.busyBottles.contains(bottle) || clientRuns) : firstBusy;

  Look look;
  if (join) {
    std::optional<fs::path> running = Processes::runningEngine(bottle, current, info);
    if (!running && lockHolder) running = lockHolder();
    look.engine = {running.value_or(engine), engine, true};
    look.busy = true;
  } else {
    look.engine = {engine, engine, false};
    if (secondLook) look.leftover = leftoverOf(current).value_or(std::vector<std::string>{});
  }
  look.clientOpen = clientRuns;
  if (firstLeftover) {
    std::string programs;
    for (const std::string& name : *firstLeftover) {
      if (!programs.empty()) programs += ",";
      programs += name;
    }
    Log::info("launch", "session.leftover",
              {{"bottle", bottle.rawValue()},
               {"programs", programs},
               {"confirmed", look.leftover ? "yes" : "no"}});
  }
  return {look, current};
}

std::pair<SessionPlan::Look, Processes::Snapshot> SessionPlan::look(
    const Bottle& bottle, const std::optional<Store>& store, const fs::path& engine,
    const GameLibrary& library, std::stop_token stop) {
  return look(
      bottle.id, store, engine, library, settle,
      [&library] { return Processes::snapshot(library); },
      [bottle] { return bottle.serverProcess(); }, stop, Clock::continuous());
}

// sessions.json -------------------------------------------------------------------------

fs::path SessionPlan::sessionsFile() { return Paths::dataRoot() / "sessions.json"; }

namespace {

// One small entry per bottle; far more is a damaged file.
constexpr std::uint64_t sessionsFileCap = 16ull << 20;

std::optional<nlohmann::json> readObject(const fs::path& file) {
  auto bytes = readWholeFileText(file, sessionsFileCap);
  if (!bytes) return std::nullopt;
  return JSONRead::object(*bytes);
}

// Saves read, change and write the whole file: one at a time, or a bottle's entry is lost.
std::mutex& saveLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::optional<Session::Fingerprint> SessionPlan::savedSession(const BottleID& bottle,
                                                              const fs::path& file) {
  auto root = readObject(file);
  if (!root) return std::nullopt;
  auto entry = root->find(bottle.rawValue());
  if (entry == root->end()) return std::nullopt;
  Session::Fingerprint result;
  if (!entry->is_object()) return result;
  for (const auto& [key, value] : entry->items()) {
    if (!value.is_string()) return Session::Fingerprint{};
    result[key] = value.get<std::string>();
  }
  return result;
}

void SessionPlan::saveSession(const BottleID& bottle, const Session::Fingerprint& fingerprint,
                              const fs::path& file) {
  std::scoped_lock guard(saveLock());
  try {
    nlohmann::json root = readObject(file).value_or(nlohmann::json::object());
    root[bottle.rawValue()] = fingerprint;
    Paths::writeFileAt(file, root.dump());
  } catch (const std::exception& error) {
    Log::error("launch", "session.save-failed",
               {{"bottle", bottle.rawValue()}, {"error", error.what()}});
  }
}

// Around a stop -------------------------------------------------------------------------

std::optional<std::string> SessionPlan::startedMeanwhile(
    const Processes::Snapshot& snapshot, const BottleID& bottle, std::string_view bottleName,
    const std::optional<Store>& store, bool leftover, const std::vector<Game>& games) {
  const bool clientOpen = store && snapshot.clients.contains(*store);
  if (!snapshot.busyBottles.contains(bottle) && !(leftover && clientOpen)) return std::nullopt;
  const std::string app(Brand::name);
  const std::string name(bottleName);
  const bool gameRuns = std::any_of(games.begin(), games.end(), [&](const Game& game) {
    return game.bottle == bottle && snapshot.games.contains(game.id.rawValue);
  });
  constexpr std::string_view note = "A start given up because the bottle got busy";
  if (gameRuns)
    return localized("A game started in %@ while %@ was getting it ready. Try again.", note,
                     {name, app});
  if (!store || !clientOpen)
    return localized("Another program started in %@ while %@ was getting it ready. Try again.",
                     note, {name, app});
  return localized("%@ opened while %@ was getting it ready. Try again.", note,
                   {store::title(*store), app});
}

fs::path SessionPlan::stopEngine(const std::optional<fs::path>& running,
                                 const std::optional<fs::path>& lockHolder,
                                 const fs::path& fallback) {
  if (running) return *running;
  if (lockHolder) return *lockHolder;
  return fallback;
}

// The bottles' view ---------------------------------------------------------------------

std::optional<std::map<std::string, std::string>> SessionRecordService::savedSession(
    const BottleID& bottle, const fs::path& sessionsFile) const {
  return SessionPlan::savedSession(bottle, sessionsFile);
}

std::optional<bool> SessionRecordService::fingerprintMatches(
    std::string_view variable, std::string_view value,
    const std::optional<std::map<std::string, std::string>>& saved) const {
  return SessionPlan::fingerprintMatches(variable, value, saved);
}

}  // namespace ombrel
