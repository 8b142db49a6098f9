// The crash-safe home of every JSON record file: atomic saves, a ".bak" copy refreshed once
// per run, and undecodable files kept aside instead of thrown away.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/atomic_write.h"
#include "base/date.h"
#include "base/log.h"
#include "platform/shared.h"

namespace ombrel {

class JSONStore;

// What tests replace in a JSONStore. Outside the store so that a store made with none can
// leave the newer ones out.
struct JSONStoreSeams {
  // The time for quarantine copy names; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> now;
  // Called before each step with the file being written (the record file, its ".bak" or a
  // quarantine copy); a non-zero errno makes the step fail with it.
  std::function<int(AtomicWrite::Step, const std::filesystem::path&)> failStep;
  // Called with the record file once it was found and before its bytes are read.
  std::function<void(const std::filesystem::path&)> beforeRead{};
};

// What the stores learned about their files in this run. Nothing is ever removed from it, and
// nothing of it is written to disk.
class JSONStoreState {
 public:
  // Every set holds path texts as the store's url gives them (not normalised).
  struct State {
    // Exists but can't be read, or undecodable without a quarantine copy: saves are refused.
    std::set<std::string> protectedPaths;
    std::set<std::string> backedUp;
    std::set<std::string> damaged;
    std::set<std::string> restored;
    std::set<std::string> announced;
    // Paths (unreadable files) and "path#hash" keys (undecodable contents).
    std::set<std::string> reported;
    std::set<std::string> lost;
    // Lost path to the file name of its quarantine copy.
    std::map<std::string, std::string> lostCopies;
    std::set<std::string> lostAnnounced;

    bool operator==(const State&) const = default;
  };

  struct LostFile {
    std::filesystem::path path;
    // The quarantine copy's file name, when one was kept.
    std::optional<std::string> copy;

    bool operator==(const LostFile&) const = default;
  };

  // A fresh record; the application uses shared(), tests make their own.
  JSONStoreState() = default;
  JSONStoreState(const JSONStoreState&) = delete;
  JSONStoreState& operator=(const JSONStoreState&) = delete;

  // What every store uses unless handed its own.
  static std::shared_ptr<JSONStoreState> shared();
  // Where shared() comes from. Tests reset it with set(nullptr): a fresh record has learned
  // nothing.
  static Shared<JSONStoreState>& sharedHolder();

  // Every restored path in ascending order when at least one is new since the last answer.
  std::optional<std::vector<std::filesystem::path>> newlyRestored();
  // Every lost path in ascending order when at least one is new since the last answer.
  std::optional<std::vector<LostFile>> newlyLost();

  // A copy of the bookkeeping.
  State state() const;

  // Notes a file that another owner restored from its backup, so the player hears of it too.
  void addRestored(const std::filesystem::path& path);

 private:
  friend class JSONStore;

  // Guards state_; held only for set and map operations, never during file work or logging.
  mutable std::mutex lock_;
  // Held for one whole quarantine step; always taken before lock_.
  std::mutex quarantineLock_;
  State state_;
};

// One JSON record file. A plain value: making one touches nothing on disk.
class JSONStore {
  // Whether a decoder given to load() also takes the repeated keys, and what it decodes to.
  template <class Decoder>
  static constexpr bool takesRepeatedKeys =
      std::is_invocable_v<Decoder&, const nlohmann::json&, const std::vector<std::string>&>;
  template <class Decoder>
  using DecodedBy = std::remove_cvref_t<typename std::conditional_t<
      takesRepeatedKeys<Decoder>,
      std::invoke_result<Decoder&, const nlohmann::json&, const std::vector<std::string>&>,
      std::invoke_result<Decoder&, const nlohmann::json&>>::type>;

 public:
  // The file-system steps of writing a file, so tests can make any one of them fail.
  using FileStep = AtomicWrite::Step;

  using Seams = JSONStoreSeams;

  // Far above any record file the app writes; a larger file is treated as unreadable.
  static constexpr std::uint64_t maxFileBytes = 64 * 1024 * 1024;

  explicit JSONStore(std::filesystem::path url,
                     std::shared_ptr<JSONStoreState> state = JSONStoreState::shared(),
                     Seams seams = {});

  const std::filesystem::path& url() const { return url_; }
  // The full path with ".bak" appended.
  std::filesystem::path backupURL() const;

  // The stored document, the ".bak" document when the file doesn't parse, or nullopt. Never
  // throws: what went wrong is recorded in the state and the event log.
  std::optional<nlohmann::json> load() const;

  // The same with a record decoder: any exception it throws counts as a file that doesn't
  // decode. A decoder that takes a second argument is also given the places of the keys the
  // file repeats (JSONRead::parse; the document holds the last value of each); any other
  // decoder reads the last value as a plain JSON reader would.
  template <class Decoder>
  auto load(Decoder&& decoder) const -> std::optional<DecodedBy<Decoder>> {
    std::optional<DecodedBy<Decoder>> value;
    loadWith([&](const nlohmann::json& document, const std::vector<std::string>& repeatedKeys) {
      if constexpr (takesRepeatedKeys<Decoder>) {
        value.emplace(decoder(document, repeatedKeys));
      } else {
        value.emplace(decoder(document));
      }
    });
    return value;
  }

  // Replaces the file atomically. Throws OmbrelError for a protected file and passes on
  // encoding and file-system errors.
  void save(const nlohmann::json& document) const;

  template <class T, class Encoder>
  void save(const T& value, Encoder&& encoder) const {
    saveWith([&](nlohmann::json& document) { document = encoder(value); });
  }

  // Bytes to document and back: compact text with the keys of every object sorted.
  // Reading refuses nesting past JSONRead::maximumDepth, like any other damage; a repeated
  // key keeps its last value, and the second form names each repetition.
  static std::string defaultEncoder(const nlohmann::json& document);
  static nlohmann::json defaultDecoder(std::string_view bytes);
  static nlohmann::json defaultDecoder(std::string_view bytes,
                                       std::vector<std::string>& repeatedKeys);

  // Record fields in the files' forms: a date is a number of seconds since 2001-01-01, bytes
  // are Base64 text. The decoders throw DecodingError on anything else.
  static nlohmann::json encodeDate(const Date& date);
  static Date decodeDate(const nlohmann::json& value);
  static nlohmann::json encodeData(std::span<const std::uint8_t> bytes);
  static std::vector<std::uint8_t> decodeData(const nlohmann::json& value);

  // "yyyyMMdd-HHmmss" in the system's current time zone, as in the names of the copies of
  // unreadable files kept aside.
  static std::string localStamp(std::chrono::system_clock::time_point time);

 private:
  using Use = std::function<void(const nlohmann::json&, const std::vector<std::string>&)>;

  // Runs `use` on the file's document, then on the ".bak" document when `use` or parsing
  // throws. True when one of them went through.
  bool loadWith(const Use& use) const;
  void saveWith(const std::function<void(nlohmann::json&)>& encode) const;

  std::optional<std::string> quarantine(const std::string& bytes, const std::string& error) const;
  bool restoreFromBackup(const Use& use) const;
  // Copies the file at target (the record file, or its name in a held folder) to its ".bak".
  void refreshBackup(const FileHandle& folder, const std::string& name) const;
  void reportUnreadable(const std::string& key, Log::Fields fields) const;

  std::filesystem::path url_;
  std::shared_ptr<JSONStoreState> state_;
  Seams seams_;
};

}  // namespace ombrel
