// One entry of the signed feed's index, as the engine runtime reads it, and the order of
// engine versions. The feed reads and verifies items; here they are plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_facts.h"

namespace ombrel {

struct FeedItem {
  // The signed text of the index page that listed the item.
  std::optional<std::string> indexText;
  // The item's file on the feed server; also the key of its install record.
  std::string path;
  // SHA-256 of that file.
  std::string sha256;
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

  bool operator==(const FeedItem&) const = default;

  bool isWithdrawn() const { return state == "withdrawn"; }

  // Whether the item suits this app and system: the build is at least minimumApp and,
  // when the item names one and the system has a macOS version (nullopt: no macOS rule
  // applies), the system is at least minimumMacOS (up to three "."-separated integers,
  // unreadable pieces dropped, padded with zeros).
  bool isSupported(std::int64_t appBuild, const std::optional<SystemVersion>& system) const;
};

// The numeric parts of an engine version, in the order versions compare: every "ombrel-"
// removed, each run of decimal digits as one number (a run too long for 64 bits is
// skipped), then one more 0 unless the text holds "-r". So "ombrel-20260101.7" is
// [20260101, 7, 0], "-dev" orders equal to the release and "-r2" after it.
std::vector<std::int64_t> versionParts(std::string_view version);

}  // namespace ombrel
