// Steam's binary app cache ("appcache/appinfo.vdf"): opened and indexed by app id at once,
// each app's key-values decoded only when that app is asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/date.h"
#include "formats/byte_reader.h"
#include "formats/kv.h"

namespace ombrel {

struct AppInfoVDF {
  static constexpr std::uint32_t magic40 = 0x07564428;
  static constexpr std::uint32_t magic41 = 0x07564429;

  // Byte offsets [start, end) of one record's body in the file.
  struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const Range&) const = default;
  };

  // One launch entry of an app's "config"/"launch" object.
  struct Launch {
    std::string key;
    std::string executable;
    std::string arguments;
    std::optional<std::string> workingDir;
    std::optional<std::string> description;
    std::optional<std::string> type;
    std::vector<std::string> osList;
    std::optional<std::string> osArch;
    std::optional<std::string> betaKey;
    std::optional<std::string> ownsDLC;
    std::optional<std::string> realm;
    bool operator==(const Launch&) const = default;
  };

  // One decoded app. The accessors read `info` on every call.
  struct App {
    std::uint32_t id = 0;
    std::uint32_t changeNumber = 0;
    Date lastUpdated;
    KV info;

    std::optional<std::string> name() const;
    std::optional<std::string> type() const;
    std::vector<std::string> osList() const;
    std::optional<std::string> installDir() const;
    std::vector<Launch> launches() const;

    bool operator==(const App&) const = default;
  };

  std::int64_t version = 0;  // 40 or 41
  std::uint32_t universe = 0;
  std::vector<std::uint32_t> appIDs;  // file order, each id once
  ByteReader reader;
  std::unordered_map<std::uint32_t, Range> bodies;
  std::vector<std::string> strings;  // the key string table; empty in version 40

  // Where each table string lies in the file, so that decoded keys can view the file's bytes;
  // one that had to be converted is taken from `strings` instead.
  struct StringPlace {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    bool converted = false;
  };
  std::vector<StringPlace> stringPlaces;

  // Reads the whole file; absent when it cannot be read or its header does not fit.
  static std::optional<AppInfoVDF> read(const std::filesystem::path& path);
  // Absent on an unknown magic, a short header or a bad key string table. A damaged record
  // ends the index; the records before it stay usable.
  static std::optional<AppInfoVDF> from(SharedBytes data);

  // Decodes the app afresh; absent when the id is not indexed or its key-values are damaged.
  std::optional<App> app(std::uint32_t id) const;

  // Split at commas, trimmed of spaces and tabs, lower-cased, empty pieces dropped:
  // "Windows, macos,," gives "windows" and "macos".
  static std::vector<std::string> splitOSList(std::string_view text);
};

}  // namespace ombrel
