#include "bottles/registry_apply.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/atomic_write.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "base/data_folders.h"
#include "base/decoding_error.h"
#include "base/error.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/read_at.h"
#include "base/whole_file.h"
#include "bottles/bottle.h"
#include "bottles/bottle_registry_keys.h"
#include "core/identifiers.h"
#include "core/paths.h"
#include "engine/engine_programs.h"

namespace ombrel::Registry {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

enum class Track { regular, live };
// Whether the bottle must pass its ready check, or is in its first setup.
enum class Stage { ready, firstSetup };

fs::path registryFolder() { return DataFolders::path(DataFolder::registry); }

fs::path regURL(const BottleID& bottle, Track track) {
  return track == Track::regular ? fileURL(bottle) : liveFileURL(bottle);
}

fs::path recordURL(const BottleID& bottle, Track track) {
  return track == Track::regular ? Registry::recordURL(bottle) : liveRecordURL(bottle);
}

std::optional<std::uint64_t> inode(const fs::path& folder) {
  struct stat facts {};
  if (::stat(folder.c_str(), &facts) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(facts.st_ino);
}

std::optional<Record> readRecord(const fs::path& file) {
  // A record holds two digests.
  constexpr std::uint64_t maxRecordBytes = 1024 * 1024;
  std::optional<std::string> bytes = readWholeFileText(file, maxRecordBytes);
  if (!bytes) return std::nullopt;
  json document;
  try {
    document = JSONRead::parse(*bytes);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  return document.get<Record>();
}

// The recorded values count only for the bottle folder they were applied to: a folder that
// was removed and made again starts with none.
RegistryFile recorded(const Bottle& bottle, Track track) {
  std::optional<Record> record = readRecord(recordURL(bottle.id, track));
  if (!record) return {};
  std::optional<std::uint64_t> now = inode(bottle.prefix());
  if (now ? record->bottleInode == now : !record->bottleInode) return record->file;
  return {};
}

// The size of the program log now, so that what one run adds can be told apart.
std::uint64_t logSize(const std::optional<fs::path>& log) {
  struct stat facts {};
  if (!log || ::stat(log->c_str(), &facts) != 0) return 0;
  return static_cast<std::uint64_t>(facts.st_size);
}

// reg.exe reports a key it couldn't import (an unknown root, a component too long) on a line
// of its own that begins "reg: ", in every language it speaks, and still exits with 0; an
// import that succeeds says nothing. Looks at what the run added after `from` (all of the
// log when it was rotated meanwhile); a log that can't be read shows no report.
bool importReportedFailure(const std::optional<fs::path>& log, std::uint64_t from) {
  if (!log) return false;
  // The log is the app's own: never read through a link or from a FIFO.
  std::error_code error;
  const std::optional<FileHandle> file = OwnFile::open(*log, {}, error);
  if (!file) return false;
  struct stat facts {};
  if (::fstat(file->fd(), &facts) != 0) return false;
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  const std::uint64_t start = size >= from ? from : 0;
  constexpr std::uint64_t readLimit = 16 * 1024 * 1024;
  const std::optional<std::string> text =
      readAt(file->fd(), start, static_cast<std::size_t>(std::min(size - start, readLimit)));
  if (!text) return false;
  std::size_t at = 0;
  while (at < text->size()) {
    const std::size_t end = text->find('\n', at);
    if (std::string_view(*text).substr(at).starts_with("reg: ")) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// Writes one of the registry folder's files through the held folder (made 0700 when missing):
// a link in the folder's place is refused, never written through.
void writeInRegistry(const fs::path& file, std::string_view bytes) {
  std::error_code error;
  const std::optional<FileHandle> folder =
      DataFolders::open(DataFolder::registry, OwnFile::Create::yes, error);
  if (!folder) throw fs::filesystem_error("Couldn’t create the registry folder", file.parent_path(), error);
  AtomicWrite::writeAt(*folder, file.filename().string(), bytes,
                       {.access = AtomicWrite::Access::ownerOnly});
}

Outcome applyOn(Track track, Stage stage, const RegistryFile& file, const Bottle& bottle,
                const fs::path& engine, const Shell::Environment& extra, std::stop_token stop,
                const ProgramRunner& run) {
  if (stage == Stage::ready && !bottle.isReady()) return Outcome::noEnvironment;
  // reg.exe would skip such a key without failing; nothing of the file is imported then.
  for (const RegistryFile::Entry& entry : file.entries()) {
    if (!RegistryFile::isImportableKey(entry.key)) {
      throw OmbrelError("Couldn’t save the game settings in " + bottle.displayName() + ".",
                        IssueCode::environmentFailed);
    }
  }
  const RegistryFile earlier = recorded(bottle, track);
  if (file.hasSameValues(earlier)) return Outcome::unchanged;
  if (track == Track::regular && bottle.serverRunning()) return Outcome::waitingForIdle;

  const RegistryFile imported = file.addingDeletions(earlier.entries());
  const std::size_t removed = imported.entries().size() - file.entries().size();
  const fs::path reg = regURL(bottle.id, track);
  const std::vector<std::uint8_t> bytes = imported.fileData();
  writeInRegistry(reg, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // The live track's values must reach a running session; its server won't end for a wait.
  const bool running = track == Track::live && bottle.serverRunning();

  Shell::Environment environment = bottle.baseEnvironment(engine);
  for (const auto& [name, value] : extra) environment.insert_or_assign(name, value);
  const std::string title = "Saving game settings in " + bottle.displayName();
  const std::string id = bottle.id.rawValue();

  const std::string log = id + "-registry.log";
  const std::optional<fs::path> logFile = Shell::logFile(log);
  const std::uint64_t logBefore = logSize(logFile);
  const std::int32_t status = run(ProgramRun{EnginePrograms::wine(engine),
                                             {"reg.exe", "import", windowsPath(reg)},
                                             environment,
                                             log,
                                             importTimeout,
                                             title},
                                  stop);
  const bool reported = importReportedFailure(logFile, logBefore);
  if (!running) {
    run(ProgramRun{EnginePrograms::wineserver(engine),
                   {"-w"},
                   environment,
                   id + "-registry-wait.log",
                   waitTimeout,
                   title},
        stop);
  }
  if (status != 0 || reported) {
    throw OmbrelError("Couldn’t save the game settings in " + bottle.displayName() + ".",
                      IssueCode::environmentFailed);
  }

  const Record record{1, inode(bottle.prefix()), file};
  writeInRegistry(recordURL(bottle.id, track), json(record).dump(2) + "\n");

  if (track == Track::regular) {
    Log::info("engine", "registry.applied",
              {{"bottle", id},
               {"values", static_cast<std::int64_t>(file.entries().size())},
               {"removed", static_cast<std::int64_t>(removed)}});
  } else {
    Log::info("engine", "registry.live-applied",
              {{"bottle", id},
               {"values", static_cast<std::int64_t>(file.entries().size())},
               {"running", running}});
  }
  return Outcome::applied;
}

// The recorded values outside the bottle-wide keys, with the bottle-wide values of `file`.
RegistryFile withBottleSettings(const RegistryFile& file, const Bottle& bottle) {
  const RegistryFile earlier = recorded(bottle, Track::regular);
  RegistryFile combined;
  for (const RegistryFile::Entry& entry : earlier.entries()) {
    if (entry.value.isDelete() || BottleRegistryKeys::isBottleKey(entry.key)) continue;
    combined.set(entry.key, entry.name, entry.value);
  }
  combined.merge(file);
  return combined;
}

}  // namespace

void to_json(json& out, const Record& record) {
  out = json::object();
  out["schema"] = record.schema;
  if (record.bottleInode) out["bottleInode"] = *record.bottleInode;
  out["file"] = record.file;
}

void from_json(const json& in, Record& record) {
  record = Record{0, std::nullopt, {}};
  if (!in.is_object()) return;
  if (auto schema = in.find("schema"); schema != in.end() && schema->is_number_integer()) {
    record.schema = schema->is_number_unsigned()
                        ? static_cast<std::int64_t>(
                              std::min<std::uint64_t>(schema->get<std::uint64_t>(), INT64_MAX))
                        : schema->get<std::int64_t>();
  }
  if (auto found = in.find("bottleInode"); found != in.end() && found->is_number_integer()) {
    if (found->is_number_unsigned() || found->get<std::int64_t>() >= 0) {
      record.bottleInode = found->get<std::uint64_t>();
    }
  }
  if (auto file = in.find("file"); file != in.end()) record.file = file->get<RegistryFile>();
}

fs::path fileURL(const BottleID& bottle) { return registryFolder() / (bottle.rawValue() + ".reg"); }
fs::path recordURL(const BottleID& bottle) {
  return registryFolder() / (bottle.rawValue() + ".json");
}
fs::path liveFileURL(const BottleID& bottle) {
  return registryFolder() / (bottle.rawValue() + "-live.reg");
}
fs::path liveRecordURL(const BottleID& bottle) {
  return registryFolder() / (bottle.rawValue() + "-live.json");
}

std::string windowsPath(const fs::path& hostPath) {
  std::string text = "Z:" + hostPath.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

Outcome apply(const RegistryFile& file, const Bottle& bottle, const fs::path& engine,
              const Shell::Environment& extra, std::stop_token stop, const ProgramRunner& run) {
  return applyOn(Track::regular, Stage::ready, file, bottle, engine, extra, std::move(stop), run);
}

Outcome applyLive(const RegistryFile& file, const Bottle& bottle, const fs::path& engine,
                  const Shell::Environment& extra, std::stop_token stop, const ProgramRunner& run) {
  return applyOn(Track::live, Stage::ready, file, bottle, engine, extra, std::move(stop), run);
}

Outcome applyBottleSettings(const RegistryFile& file, const Bottle& bottle, const fs::path& engine,
                            const Shell::Environment& extra, std::stop_token stop,
                            const ProgramRunner& run) {
  return applyOn(Track::regular, Stage::ready, withBottleSettings(file, bottle), bottle, engine,
                 extra, std::move(stop), run);
}

Outcome applyBottleSettingsDuringSetup(const RegistryFile& file, const Bottle& bottle,
                                       const fs::path& engine, const Shell::Environment& extra,
                                       std::stop_token stop, const ProgramRunner& run) {
  return applyOn(Track::regular, Stage::firstSetup, withBottleSettings(file, bottle), bottle,
                 engine, extra, std::move(stop), run);
}

std::vector<RegistryFile::Entry> appliedEntries(const Bottle& bottle) {
  return recorded(bottle, Track::regular).entries();
}

std::vector<RegistryFile::Entry> liveAppliedEntries(const Bottle& bottle) {
  return recorded(bottle, Track::live).entries();
}

}  // namespace ombrel::Registry
