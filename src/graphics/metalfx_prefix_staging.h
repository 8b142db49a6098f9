// Putting the engine's MetalFX compatibility DLLs into a bottle's system32 before a game
// that uses MetalFX upscaling starts, and putting the bottle's own files back later. Before a
// file is replaced its original is saved with its SHA-256 in a state folder inside the
// bottle, recorded in a manifest; a release checks every file against the manifest before it
// touches it, and leaves alone any file another program changed and any file whose saved
// copy no longer matches. Every operation holds one process-wide lock and an exclusive file
// lock in the bottle, which also holds against other processes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

namespace MetalFXPrefixStaging {

inline constexpr std::string_view files[] = {"nvngx.dll", "_nvngx.dll", "nvapi64.dll"};
// The files of records of schema 1.
inline constexpr std::string_view legacyFiles[] = {"nvngx.dll", "_nvngx.dll"};

inline constexpr std::string_view stateFolderName = "ombrel-metalfx-staging";
// A state folder set aside when a release could not finish; a later one that must be set
// aside too gets "-2", "-3" and so on, so no saved original is ever thrown away.
inline constexpr std::string_view keptFolderName = "ombrel-metalfx-staging-kept";
inline constexpr std::string_view lockFileName = "ombrel-metalfx-staging.lock";
// Scratch and outgoing state folders: ".ombrel-metalfx-new-<UUID>", "…-done-<UUID>".
inline constexpr std::string_view scratchPrefix = ".ombrel-metalfx-";
// A file being put in place in system32.
inline constexpr std::string_view temporaryPrefix = ".ombrel-ngx-";
inline constexpr std::string_view engineDLLFolder = "lib/wine/x86_64-windows";

// The manifest, "manifest.json" in the state folder.
struct Record {
  int schema = 2;
  // The game whose launch staged the files; never empty.
  std::string owner;
  // Schema 1: the digest shared by both legacy files.
  std::optional<std::string> stagedSHA256;
  // Schema 2: file name to the digest of the copy put in place.
  std::optional<std::map<std::string, std::string>> staged;
  // File name to the digest of the saved original; no entry for a file that wasn't there.
  std::map<std::string, std::string> originals;

  bool isValid() const;
  // The legacy files for schema 1; for schema 2 the staged names in the order of files.
  std::vector<std::string> coveredNames() const;
  std::optional<std::string> stagedDigest(const std::string& name) const;

  bool operator==(const Record&) const = default;
};

// What a release does with one covered name.
enum class Step { leave, restore, remove, foreign, damaged };

// The one file operation a test can make fail: renaming a file into place.
struct FileSteps {
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  static FileSteps live();
};

// Stages the engine's files for `owner`'s launch; true when a new staging was put in place,
// false when the files already were. Throws OmbrelError: the folder is missing or unsafe,
// the lock or a rename failed, the engine's files are not as its runtime.json says
// (engineDamaged; an engine without runtime.json is such an engine), or files must change
// while other programs run in the bottle; file errors pass through.
bool stage(const std::filesystem::path& engine, const std::filesystem::path& prefix,
           const std::string& owner, bool othersRunning,
           const FileSteps& steps = FileSteps::live());

// Puts the bottle's files back when a staging is there; a file it can't account for stays
// and the record is set aside. Never throws: a failure is logged as "metalfx.release-failed".
void release(const std::filesystem::path& prefix,
             const std::optional<std::filesystem::path>& engine);

// Puts the files back only for the staging's owner (any owner when none is given), strictly:
// a changed or damaged file fails it before anything is touched. Throws OmbrelError.
void release(const std::filesystem::path& prefix, const std::optional<std::string>& owner,
             const std::optional<std::filesystem::path>& engine);

// The bottle holds a state folder or a scratch entry.
bool isPresent(const std::filesystem::path& prefix);
// Something exists at the state folder's path.
bool hasStagingFolder(const std::filesystem::path& prefix);

// The record of a state folder; nullopt when nothing is there. Throws the damaged-copy error
// when it can't be read as a valid record.
std::optional<Record> readRecord(const std::filesystem::path& state);

}  // namespace MetalFXPrefixStaging

}  // namespace ombrel
