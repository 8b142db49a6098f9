// Brings registry values into a bottle: writes them as a .reg file in the data root's
// "registry" folder, imports it with the engine's reg.exe, waits for the bottle's Wine
// server to end and records what was applied, so that unchanged values are not imported
// again and values no longer wanted are deleted. Two tracks keep separate files: the
// regular one never touches a bottle whose Wine server runs; the live one does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "base/enum_text.h"
#include "base/shell.h"
#include "bottles/program_runner.h"
#include "bottles/registry_file.h"

namespace ombrel {

struct Bottle;
class BottleID;

namespace Registry {

enum class Outcome {
  // The values equal the recorded ones; nothing was written or run.
  unchanged,
  // The file was imported and the record written.
  applied,
  // Regular track only: the values differ but the bottle's Wine server runs; nothing was
  // written or run.
  waitingForIdle,
  // The bottle is not set up; nothing was written or run.
  noEnvironment,
};

}  // namespace Registry

template <>
struct EnumText<Registry::Outcome> {
  static constexpr std::array cases{std::pair{Registry::Outcome::unchanged, "unchanged"},
                                    std::pair{Registry::Outcome::applied, "applied"},
                                    std::pair{Registry::Outcome::waitingForIdle, "waitingForIdle"},
                                    std::pair{Registry::Outcome::noEnvironment, "noEnvironment"}};
};

namespace Registry {

using ombrel::rawValue;

// What one application brought into a bottle.
struct Record {
  std::int64_t schema = 1;
  // The bottle folder's inode right after the import; absent when it couldn't be examined.
  std::optional<std::uint64_t> bottleInode;
  // The file asked for, without the deletions added for the import.
  RegistryFile file;

  bool operator==(const Record&) const = default;
};

// Lenient: a field that is missing or of the wrong kind reads as 0, unknown or empty.
void to_json(nlohmann::json& json, const Record& record);
void from_json(const nlohmann::json& json, Record& record);

inline constexpr std::chrono::seconds importTimeout{60};
inline constexpr std::chrono::seconds waitTimeout{30};

// registry/<id>.reg, registry/<id>.json, registry/<id>-live.reg, registry/<id>-live.json
std::filesystem::path fileURL(const BottleID& bottle);
std::filesystem::path recordURL(const BottleID& bottle);
std::filesystem::path liveFileURL(const BottleID& bottle);
std::filesystem::path liveRecordURL(const BottleID& bottle);

// "Z:" and the path with every "/" turned into "\".
std::string windowsPath(const std::filesystem::path& hostPath);

// Throws the file system's errors, the runner's errors, OmbrelError (environmentFailed)
// when reg.exe fails (a status other than 0, or a key it reports it couldn't import), and
// the record's write error.
Outcome apply(const RegistryFile& file, const Bottle& bottle, const std::filesystem::path& engine,
              const Shell::Environment& extra, std::stop_token stop = {},
              const ProgramRunner& run = shellRunner());

// As apply(), on the live track: a running server does not stop it (the wait is then left
// out, since the server serves the running session). Never waitingForIdle.
Outcome applyLive(const RegistryFile& file, const Bottle& bottle,
                  const std::filesystem::path& engine, const Shell::Environment& extra,
                  std::stop_token stop = {}, const ProgramRunner& run = shellRunner());

// The regular track for bottle-wide values: the recorded values outside the bottle-wide
// keys stay, the bottle-wide ones become those of `file`.
Outcome applyBottleSettings(const RegistryFile& file, const Bottle& bottle,
                            const std::filesystem::path& engine, const Shell::Environment& extra,
                            std::stop_token stop = {}, const ProgramRunner& run = shellRunner());

// applyBottleSettings() for a bottle's first setup, once its Windows environment exists but
// before its ready marker is written: the ready check is the setup's own business there.
Outcome applyBottleSettingsDuringSetup(const RegistryFile& file, const Bottle& bottle,
                                       const std::filesystem::path& engine,
                                       const Shell::Environment& extra, std::stop_token stop = {},
                                       const ProgramRunner& run = shellRunner());

// The values the regular (live) track last brought into the bottle; empty when there is no
// readable record or the bottle folder is not the one the record was made for.
std::vector<RegistryFile::Entry> appliedEntries(const Bottle& bottle);
std::vector<RegistryFile::Entry> liveAppliedEntries(const Bottle& bottle);

}  // namespace Registry

}  // namespace ombrel
