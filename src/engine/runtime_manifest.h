// runtime.json, the manifest at the top of every engine folder: the engine's version, its
// files and links with what each must be, and the features it declares. The engine's build
// writes it; the app only reads it. The checks built on it are static members of
// RuntimeFolder (engine/runtime_folder.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/file_handle.h"

namespace ombrel {

// One entry of the manifest's "files" object. A key of another JSON type counts as absent;
// every other key of the entry is ignored. An entry with neither key can't be checked, so
// the file list refuses it.
struct ManifestEntry {
  // The exact destination text of a symbolic link.
  std::optional<std::string> symlink;
  // 64 lower-case hexadecimal digits of the file's SHA-256.
  std::optional<std::string> sha256;

  bool operator==(const ManifestEntry&) const = default;
};

// The "files" object: paths relative to the engine folder ("/" between components, no
// leading "/") to their entries.
using FileList = std::map<std::string, ManifestEntry>;

// The lower-case hexadecimal SHA-256 of the file's bytes, read in 1 MiB pieces. Throws
// std::filesystem::filesystem_error when the file cannot be opened or read, or is no
// regular file (a FIFO in its place fails at once rather than waiting for a writer).
std::string sha256(const std::filesystem::path& file);
// The same for the file name in a held folder, whose link at that name is not followed.
std::string sha256At(const FileHandle& folder, const std::string& name);

namespace RuntimeManifest {

inline constexpr std::string_view fileName = "runtime.json";
// The largest manifest read; an engine's lists a few thousand files in well under this.
inline constexpr std::uint64_t maxFileBytes = 64 * 1024 * 1024;

// The full check reports progress after every this many files.
inline constexpr std::size_t progressInterval = 250;
// How many entries the quick check samples.
inline constexpr std::size_t quickSample = 20;

// <engine>/runtime.json
std::filesystem::path file(const std::filesystem::path& engine);

// The feature names the engine's manifest declares, in file order; empty when the manifest
// is missing, unreadable or declares none. Strings only; other elements are skipped.
std::vector<std::string> features(const std::filesystem::path& engine);

// "The engine’s file list is missing." (engineDamaged)
OmbrelError fileListMissing();

// "Engine file <path> is wrong." for a link entry, "… is damaged." otherwise (engineDamaged).
OmbrelError entryFailed(const std::string& path, const ManifestEntry& entry);

}  // namespace RuntimeManifest

}  // namespace ombrel
