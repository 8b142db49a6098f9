// The per-game Game Mode wrapper apps. The system grants Game Mode to an app that declares
// it, and a Windows game runs as the engine's Wine loader, so each game gets a small app of
// its own inside the engine folder: a copy of the loader with a UUID of its own, and an
// Info.plist naming the game and declaring Game Mode. An app is built in a staging folder
// beside its final place, signed, verified and moved in with an exclusive rename, so no
// half-made app ever carries the final name and two makers never overwrite each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/brand.h"
#include "base/date.h"
#include "base/error.h"
#include "core/identifiers.h"
#include "formats/property_list.h"
#include "formats/shared_bytes.h"

namespace ombrel {

class CodeSignature;

namespace GameModeBundle {

// Relative to the engine folder.
inline constexpr std::string_view loaderPath = "lib/wine/x86_64-unix/wine";
inline constexpr std::string_view gameModeFolder = "lib/wine/game-mode";
inline constexpr std::string_view gameModeFolderNoIndex = "lib/wine/game-mode.noindex";
// The runtime.json feature that moves the apps to gameModeFolderNoIndex.
inline constexpr std::string_view noIndexFeature = "game-mode-noindex";
// The executable's name inside every app.
inline constexpr std::string_view executable = "wine";
// The bundle-identifier prefix of game apps, from the product's identifier.
inline const std::string bundlePrefix = std::string(Brand::bundleID) + ".game.";
inline constexpr std::string_view category = "public.app-category.action-games";
inline constexpr std::string_view minimumSystem = "26.5";
// UTF-8 bytes of an app folder's name without ".app".
inline constexpr std::size_t maxNameBytes = 200;
// Characters of a display name.
inline constexpr std::size_t maxTitleLength = 80;

inline constexpr std::string_view codesign = "/usr/bin/codesign";
inline constexpr std::string_view stagingPrefix = ".unfinished-";
// Older staging folders are leftovers of interrupted makes.
inline constexpr std::chrono::seconds stagingMaxAge{3600};

// A make or a loader check that failed. engineDamaged: the engine itself is broken, and
// repairing the engine is the fix, which the error's code says too.
class Failure : public OmbrelError {
 public:
  Failure(std::string description, bool engineDamaged)
      : OmbrelError(description,
                    engineDamaged ? std::optional(IssueCode::engineDamaged) : std::nullopt),
        description_(std::move(description)),
        engineDamaged_(engineDamaged) {}

  const std::string& description() const { return description_; }
  bool engineDamaged() const { return engineDamaged_; }

 private:
  std::string description_;
  bool engineDamaged_;
};

// The engine's Wine loader, checked to be something an app can be made from. A Mach-O
// loader's identity is its LC_UUID; the Linux engine's loader is an ELF program, whose
// identity is its GNU build id (its first 16 bytes, padded with zeros, as the UUID) and
// which carries no Info.plist of its own.
struct Loader {
  // The loader's bytes.
  SharedBytes data;
  // Where the identity lies in `data`: the LC_UUID's 16 bytes, or the build id.
  std::int64_t identityOffset = 0;
  std::int64_t identityLength = 0;
  // The loader's own UUID.
  UUID uuid;
  // The loader's embedded Info.plist; empty for an ELF loader.
  PropertyList::Dictionary embedded;

  // Reads <engine>/loaderPath; throws Failure (engineDamaged) when it is missing, or is
  // neither a 64-bit Mach-O file with an LC_UUID and an embedded Info.plist nor a 64-bit
  // ELF program with a build id, or is not an x86_64 program.
  explicit Loader(const std::filesystem::path& engine);

  // The app's executable: the loader with its identity replaced by the UUID derived from
  // its own and the bundle identifier (as much of it as the identity holds). Throws Failure
  // (engineDamaged) when the identity can't be replaced.
  std::vector<std::uint8_t> patched(std::string_view identifier) const;
};

// The outcome of a make.
enum class Placed {
  // This make placed the app.
  made,
  // A working app was already in place; the new one was discarded.
  found,
};

// gameModeFolderNoIndex when noIndex, else gameModeFolder.
std::string_view engineGameModeFolder(bool noIndex);
// The folder for this engine: the no-index one when its runtime.json declares
// noIndexFeature; the plain one otherwise, also when runtime.json can't be read.
std::string_view engineGameModeFolder(const std::filesystem::path& engine);
bool isGameModeFolder(std::string_view path);

// An app folder's name (without ".app") for an exe name: the name without a final ".exe"
// in any letter case; nullopt for an empty name, one holding a zero byte, "/" or "\", one
// that begins with "." or is longer than maxNameBytes.
std::optional<std::string> executableName(std::string_view exeName);
// The exe name without ".exe", with A-Z lower-cased, a-z and 0-9 kept and every other
// character turned into "-".
std::string identifierSuffix(std::string_view exeName);
// bundlePrefix followed by identifierSuffix().
std::string bundleIdentifier(std::string_view exeName);
// The title with line and paragraph separators and control characters made blanks,
// trimmed, cut to maxTitleLength characters and trimmed again.
std::string displayName(std::string_view title);
// displayName(title), or the fallback unchanged when that is empty.
std::string displayName(std::string_view title, std::string_view fallback);
std::string microphoneUsage(std::string_view name);
std::string localNetworkUsage(std::string_view name);

// The app's Info.plist: the base (the loader's embedded Info.plist) with the app's keys set;
// "NSLocalNetworkUsageDescription" only for an online game, removed otherwise.
PropertyList::Dictionary infoPlist(PropertyList::Dictionary base, std::string_view identifier,
                                   std::string_view name, bool online);
// The name-based (version 5, SHA-1) UUID of the name in the namespace.
UUID derivedUUID(const UUID& namespaceUUID, std::string_view name);
// A given file that reads as a property-list dictionary with at least one key.
bool entitlementsUsable(const std::optional<std::filesystem::path>& file);
// The dictionary as an XML property list.
std::string xmlPropertyList(const PropertyList::Dictionary& dictionary);

// Writes the unsigned app at `app`: Contents/MacOS (0755 each), Contents/Info.plist (0644)
// and Contents/MacOS/wine (0755). The first failing step throws its error (a file-system
// error, or Failure from the loader); nothing written before is removed.
void writeBundle(const std::filesystem::path& app, const Loader& loader,
                 std::string_view identifier, std::string_view name, bool online);

// Runs the code-signing tool with the arguments and returns its exit status; may throw
// (cancellation included).
using Runner = std::function<std::int32_t(const std::vector<std::string>& arguments)>;

// What make() builds and how.
struct MakeRequest {
  std::filesystem::path engine;
  // The Game Mode folder's path relative to the engine (engineGameModeFolder()).
  std::string folder;
  // The app folder's name without ".app" (executableName()).
  std::string name;
  std::string identifier;
  // The display name.
  std::string title;
  // The signing identity; "-" signs ad hoc.
  std::string identity;
  std::filesystem::path entitlements;
  bool online = false;
};

// Builds, signs and verifies the app in a fresh staging folder and moves it into place.
// The staging folder is removed whatever happens. Throws Failure, the runner's error or
// the file system's.
Placed make(const MakeRequest& request, const Loader& loader, const Runner& run);
// The same, with the signature read through `signatures` instead of the shared service.
Placed make(const MakeRequest& request, const Loader& loader, const Runner& run,
            CodeSignature& signatures);

// Makes the Game Mode folder, removes staging folders older than stagingMaxAge from it, and
// makes a new, empty ".unfinished-<UUID>" folder there.
std::filesystem::path makeStaging(const std::filesystem::path& folder, Date now);
std::vector<std::string> signArguments(const std::filesystem::path& app, std::string_view identity,
                                       const std::filesystem::path& entitlements,
                                       std::string_view identifier);
std::vector<std::string> verifyArguments(const std::filesystem::path& app);
// Whether the app's signing identifier and its signed Info.plist's CFBundleIdentifier are
// both the bundle identifier. Whether the signature is valid is the verify run's question.
bool signatureMatches(const std::filesystem::path& app, std::string_view identifier);
bool signatureMatches(const std::filesystem::path& app, std::string_view identifier,
                      CodeSignature& signatures);
// Renames the staged app to the final path without replacing anything: true when moved,
// false when something already has the final name; throws Failure for other errors.
bool moveIntoPlace(const std::filesystem::path& staged, const std::filesystem::path& final);
// Whether the app's Contents/MacOS/wine is an executable regular file (not a link).
bool isWorkingApp(const std::filesystem::path& app);
// Whether the engine ships the app itself: runtime.json lists a path inside
// <folder>/<name>.app/ (compared without regard to case), or can't be read as a file list.
bool engineOwnsApp(const std::filesystem::path& engine, std::string_view folder,
                   std::string_view name);
// True when a working app is in place. Otherwise removes whatever holds the name and
// answers false, unless the engine ships that app: then throws Failure (engineDamaged).
bool clearWay(const std::filesystem::path& engine, std::string_view folder, std::string_view name);

}  // namespace GameModeBundle
}  // namespace ombrel
