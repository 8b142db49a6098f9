// The compatibility database: a hand-kept list of games with what is known about running
// them (a verdict, their anti-cheat systems, short texts), found by Steam app id or by
// title. The app carries one copy (compat-db.json); the signed feed may bring newer ones.
// It also carries the safety entries the catalog store lays over tuning profiles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/enum_text.h"
#include "base/strict_json.h"
#include "core/compat_report.h"

namespace ombrel {

struct CompatDB {
  enum class Verdict {
    notYet,
    wontRun,
    singlePlayerOnly,
    onlineMayFail,
    publisherBlock,
    hasMacVersion
  };

  struct Entry {
    std::optional<std::int64_t> steamAppID{};
    std::string title{};  // empty when the file gives none
    std::vector<AntiCheat> antiCheats{};
    std::optional<Verdict> verdict{};
    std::optional<std::string> reason{};
    std::optional<std::string> checked{};  // the day the entry was checked, "yyyy-MM-dd"
    std::optional<std::string> hold{};     // never empty

    bool operator==(const Entry&) const = default;
  };

  std::int64_t revision = 0;
  // The file's safety entries, each an object, unread.
  std::vector<StrictJSON> safety;
  std::vector<Entry> entries;
  // Positions in entries; the first entry of an id or a title wins.
  std::unordered_map<std::int64_t, std::size_t> bySteamID;
  std::unordered_map<std::string, std::size_t> byTitle;

  // No entries, revision 0.
  CompatDB() = default;
  // Builds both indexes; no safety entries.
  CompatDB(std::int64_t revision, std::vector<Entry> entries);

  // A compat-db.json document, or nullopt when it is refused: not JSON, no object, or no
  // "games" list. Fields of a game that are missing or of the wrong kind read as absent.
  static std::optional<CompatDB> fromData(std::string_view data);
  static std::optional<CompatDB> load(const std::filesystem::path& file);

  static const CompatDB& empty();
  // The app's own copy, read once per process; empty when missing or refused.
  static const CompatDB& bundled();
  // The same copy as a shared value.
  static std::shared_ptr<const CompatDB> bundledShared();
  // The copy in force: the feed's newest verified one above the app's own, else the app's.
  // Shared and never changed, so a look-up copies nothing.
  static std::shared_ptr<const CompatDB> current();

  // The entry of the Steam app id, else the one of the title; none when the title's entry
  // carries another Steam app id.
  std::optional<Entry> entry(std::optional<std::int64_t> steamAppID,
                             std::optional<std::string_view> title) const;

  // The lookup key of a title: without ™, ® and ©, folded for case, accents and width,
  // and only a to z and 0 to 9 kept.
  static std::string normalizedTitle(std::string_view title);

  // The scanner generation (4) × 100,000,000 + the revision modulo 100,000,000.
  std::int64_t scannerVersion() const;

  bool operator==(const CompatDB&) const = default;
};

template <>
struct EnumText<CompatDB::Verdict> {
  using V = CompatDB::Verdict;
  static constexpr std::array cases{std::pair{V::notYet, "notYet"},
                                    std::pair{V::wontRun, "wontRun"},
                                    std::pair{V::singlePlayerOnly, "singlePlayerOnly"},
                                    std::pair{V::onlineMayFail, "onlineMayFail"},
                                    std::pair{V::publisherBlock, "publisherBlock"},
                                    std::pair{V::hasMacVersion, "hasMacVersion"}};
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::CompatDB::Entry> {
  std::size_t operator()(const ombrel::CompatDB::Entry& entry) const noexcept;
};
