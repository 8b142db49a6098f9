// One entry of the signed feed's index, as the engine runtime reads it, and the order of
// engine versions. The feed reads and verifies items; here they are plain values.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_facts.h"

namespace ombrel {

struct FeedItem {
  // An engine's staged rollout: it reaches every install over `days` days from `start`.
  struct Rollout {
    std::int64_t start = 0;
    std::int64_t days = 0;
    bool operator==(const Rollout&) const = default;
  };
  // A file on the feed server named by path, digest and size: an engine's source archive, or
  // a link from an index to one of its history pages.
  struct Source {
    std::string path;
    std::string sha256;
    std::int64_t size = 0;
    bool operator==(const Source&) const = default;
  };
  // A delta archive that turns the installed engine `from` into this one.
  struct Delta {
    std::string from;
    std::string path;
    std::string sha256;
    std::int64_t size = 0;
    std::int64_t installedBytes = 0;
    bool operator==(const Delta&) const = default;
  };

  // The signed text of the index page that listed the item.
  std::optional<std::string> indexText;
  // The item's file on the feed server; also the key of its install record.
  std::string path;
  // SHA-256 of that file.
  std::string sha256;
  // The file's length in bytes.
  std::int64_t size = 0;
  // Release time, seconds since 1970.
  std::int64_t releasedAt = 0;
  // The lowest app build that may use the item.
  std::int64_t minimumApp = 0;
  // "current", "available" or "withdrawn".
  std::optional<std::string> state;
  std::optional<std::string> version;
  // "engine" or "experimental".
  std::optional<std::string> kind;
  std::optional<std::string> title;
  // SHA-256 of the engine's runtime.json.
  std::optional<std::string> runtimeSHA256;
  std::optional<std::int64_t> installedBytes;
  std::optional<std::string> minimumMacOS;
  std::optional<std::vector<std::string>> features;
  std::optional<Rollout> rollout;
  std::optional<bool> cacheBreaking;
  std::optional<Source> source;
  // Release notes by language code.
  std::optional<std::map<std::string, std::vector<std::string>>> notes;
  std::optional<std::vector<Delta>> deltas;
  // A profile pack's schema number.
  std::optional<std::int64_t> schema;
  // The revision of a profile pack or of the compatibility list.
  std::optional<std::int64_t> revision;

  bool operator==(const FeedItem&) const = default;

  // The JSON form: path, sha256, size, releasedAt and minimumApp always, every other field
  // only when present. Keys are the field names.
  nlohmann::json json() const;
  // nullopt when a required key is missing or any key holds a value of the wrong type
  // (null counts as absent); unknown keys are ignored.
  static std::optional<FeedItem> fromJSON(const nlohmann::json& value);

  bool isWithdrawn() const { return state == "withdrawn"; }

  // Whether the item suits this app and system: the build is at least minimumApp and,
  // when the item names one and the system has a macOS version (nullopt: no macOS rule
  // applies), the system is at least minimumMacOS (up to three "."-separated integers,
  // unreadable pieces dropped, padded with zeros).
  bool isSupported(std::int64_t appBuild, const std::optional<SystemVersion>& system) const;
};

// The form of every engine version: the product prefix, an eight-digit date, a build number,
// optionally "-dev", optionally a one-digit revision.
inline constexpr std::string_view feedVersionPattern =
    "ombrel-[0-9]{8}\\.[0-9]{1,3}(-dev)?(-r[0-9])?";

// The numeric parts of an engine version, in the order versions compare: every "ombrel-"
// removed, each run of decimal digits as one number (a run too long for 64 bits is
// skipped), then one more 0 unless the text holds "-r". So "ombrel-20260101.7" is
// [20260101, 7, 0], "-dev" orders equal to the release and "-r2" after it.
std::vector<std::int64_t> versionParts(std::string_view version);

}  // namespace ombrel
