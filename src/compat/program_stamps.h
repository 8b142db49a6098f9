// Which program each game ran the last time it was played: its size and modification time,
// kept in played-programs.json of the data root. Comparing that stamp with the program on
// disk tells whether the game was updated since; the game page then shows its shader cache as
// updated, and run reports carry the stamp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/hashing.h"
#include "base/json_store.h"

namespace ombrel {

struct ProgramStamps {
  struct Stamp {
    std::int64_t size = 0;
    // Seconds since 1970, rounded to whole milliseconds.
    double modified = 0;

    // The decimal size, "|" and the decimal whole milliseconds: "2048|1500".
    std::string key() const;
    bool operator==(const Stamp&) const = default;
  };

  std::int64_t schema = 1;
  std::map<std::string, Stamp> games;

  bool operator==(const ProgramStamps&) const = default;

  // Schema 1, no games.
  static ProgramStamps emptyRecord();

  // The store over Paths::playedPrograms().
  static JSONStore store();

  // Seconds rounded half away from zero to whole milliseconds.
  static double roundedToMilliseconds(std::int64_t seconds, std::int64_t nanoseconds);

  // The stamp of the file a path leads to (links resolved); none unless it is a regular file.
  static std::optional<Stamp> stamp(const std::filesystem::path& program);

  // Takes the program's stamp and, when there is one, remembers it under the lock.
  static void record(const std::filesystem::path& program, std::string_view gameID,
                     const JSONStore& store);
  // Stores one stamp, writing nothing when the game already has an equal one; a failed save
  // is ignored. The caller holds lock().
  static void remember(const Stamp& stamp, std::string_view gameID, const JSONStore& store);
  // True when a stamp is stored for the game and the program's current one differs from it.
  // A program that can't be stamped, or a game never recorded, counts as unchanged.
  static bool changed(std::string_view gameID, const std::filesystem::path& program,
                      const JSONStore& store);

  // Guards every read-modify-write of the file in this process.
  static std::mutex& lock();

  // The file's form. Reading is lenient inside an object ("schema" not an integer gives 0,
  // a stamp that doesn't read is dropped); anything other than an object throws
  // DecodingError.
  static ProgramStamps decode(const nlohmann::json& document);
  static nlohmann::json encode(const ProgramStamps& record);
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::ProgramStamps::Stamp> {
  std::size_t operator()(const ombrel::ProgramStamps::Stamp& stamp) const noexcept {
    return ombrel::hashing::all(stamp.size, stamp.modified);
  }
};
