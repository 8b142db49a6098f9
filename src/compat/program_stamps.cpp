/*
 * Keeps one stamp for each game and tells later whether the game's program differs from it.
 * record() stamps the program on disk and passes the stamp to remember(), which loads the whole
 * record, replaces one entry and saves it again. changed() stamps the program afresh and compares
 * it with the stored entry. decode() and encode() stand between the record and its JSON on each
 * load and save.
 */
#include "compat/program_stamps.h"

#include <sys/stat.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/decoding_error.h"
#include "core/paths.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Rounds instead of truncating, because a product such as seconds times 1000 can land a hair below
// the whole number it stands for.
std::int64_t wholeMilliseconds(double seconds) { return std::llround(seconds * 1000.0); }

// Both fields must be present, the size as an integer and the time as any finite number; otherwise
// the entry gives no stamp.
std::optional<ProgramStamps::Stamp> stampFrom(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto size = value.find("size");
  const auto modified = value.find("modified");
  if (size == value.end() || modified == value.end()) return std::nullopt;
  if (!size->is_number_integer() || !modified->is_number()) return std::nullopt;
  ProgramStamps::Stamp stamp;
  if (size->is_number_unsigned()) {
    const auto raw = size->get<std::uint64_t>();
    // A size above INT64_MAX would turn negative in the cast below, so it is refused.
    if (raw > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    stamp.size = static_cast<std::int64_t>(raw);
  } else {
    stamp.size = size->get<std::int64_t>();
  }
  stamp.modified = modified->get<double>();
  // A NaN is unequal even to itself, so changed() would report such a game as updated on every
  // call.
  if (!std::isfinite(stamp.modified)) return std::nullopt;
  return stamp;
}

}  // namespace

std::string ProgramStamps::Stamp::key() const {
  return std::to_string(size) + "|" + std::to_string(wholeMilliseconds(modified));
}

ProgramStamps ProgramStamps::emptyRecord() { return ProgramStamps{}; }

JSONStore ProgramStamps::store() { return JSONStore(Paths::playedPrograms()); }

// Stamps are compared exactly, so times from the disk must pass through here. For example, 1 s and
// 500,400,000 ns give 1500.4 ms, which rounds to 1500 and returns 1.5.
double ProgramStamps::roundedToMilliseconds(std::int64_t seconds, std::int64_t nanoseconds) {
  const long double milliseconds =
      static_cast<long double>(seconds) * 1000.0L + static_cast<long double>(nanoseconds) / 1e6L;
  return static_cast<double>(std::llround(milliseconds)) / 1000.0;
}

std::optional<ProgramStamps::Stamp> ProgramStamps::stamp(const fs::path& program) {
  std::error_code error;
  const fs::path target = fs::canonical(program, error);
  if (error) return std::nullopt;
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) return std::nullopt;
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return Stamp{static_cast<std::int64_t>(status.st_size),
               roundedToMilliseconds(status.st_mtim.tv_sec, status.st_mtim.tv_nsec)};
}

std::mutex& ProgramStamps::lock() {
  static std::mutex mutex;
  return mutex;
}

void ProgramStamps::record(const fs::path& program, std::string_view gameID,
                           const JSONStore& store) {
  const auto current = stamp(program);
  if (!current) return;
  // The mutex isn't recursive, which is why remember() leaves the locking to its caller. The stamp
  // is taken before, so the lock covers only the load and the save.
  std::scoped_lock held(lock());
  remember(*current, gameID, store);
}

void ProgramStamps::remember(const Stamp& stamp, std::string_view gameID, const JSONStore& store) {
  ProgramStamps record = store.load(&ProgramStamps::decode).value_or(emptyRecord());
  const std::string id(gameID);
  if (const auto found = record.games.find(id);
      found != record.games.end() && found->second == stamp) {
    return;
  }
  record.games[id] = stamp;
  try {
    store.save(record, &ProgramStamps::encode);
  } catch (const std::exception&) {
    // The record is a hint for the game page; a play must not fail for it.
  }
}

bool ProgramStamps::changed(std::string_view gameID, const fs::path& program,
                            const JSONStore& store) {
  const auto current = stamp(program);
  if (!current) return false;
  const ProgramStamps record = store.load(&ProgramStamps::decode).value_or(ProgramStamps{1, {}});
  const auto found = record.games.find(std::string(gameID));
  if (found == record.games.end()) return false;
  // Either field is enough and the direction doesn't matter: going back to an older program counts
  // as a change too.
  return found->second.modified != current->modified || found->second.size != current->size;
}

ProgramStamps ProgramStamps::decode(const nlohmann::json& document) {
  if (!document.is_object()) throw DecodingError("The played-programs record is no JSON object.");
  ProgramStamps record;
  // The member's default is 1, so it is cleared first; otherwise a document without a schema would
  // pass for schema 1.
  record.schema = 0;
  if (const auto schema = document.find("schema");
      schema != document.end() && schema->is_number_integer()) {
    if (schema->is_number_unsigned()) {
      const auto raw = schema->get<std::uint64_t>();
      record.schema =
          raw > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(raw);
    } else {
      record.schema = schema->get<std::int64_t>();
    }
  }
  if (const auto games = document.find("games"); games != document.end() && games->is_object()) {
    for (const auto& [id, value] : games->items()) {
      // An unreadable entry costs only its own game; the others are still loaded.
      if (auto stamp = stampFrom(value)) record.games.emplace(id, *stamp);
    }
  }
  return record;
}

nlohmann::json ProgramStamps::encode(const ProgramStamps& record) {
  // Starts as an object because a default JSON value is null; a record without games is thus
  // written as {}.
  nlohmann::json games = nlohmann::json::object();
  for (const auto& [id, stamp] : record.games) {
    games[id] = {{"size", stamp.size}, {"modified", stamp.modified}};
  }
  return {{"schema", record.schema}, {"games", std::move(games)}};
}

}  // namespace ombrel
