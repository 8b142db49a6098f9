// Engine deltas: small archives from the signed feed that hold only the files new or
// changed against one named base engine, plus the new engine's whole runtime.json. A delta
// install proves the installed base is exactly the engine the signed feed describes, builds
// the new engine from a copy of it and the delta's files in ".incoming-" folders, verifies
// the result down to every file's digest and its code signatures, and swaps it in as a
// full install would. The installed engines are never touched before the swap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/engine_signature.h"
#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "engine/feed_state.h"
#include "engine/runtime_folder.h"
#include "platform/folder_copy.h"

namespace ombrel::EngineDelta {

inline constexpr std::string_view deltaLog = "engine-delta.log";
// Nesting allowed in a manifest read by a delta apply.
inline constexpr int manifestMaxDepth = 12;

// A delta the feed offers for an engine item.
struct Delta {
  // The base engine's version.
  std::string from;
  // The delta's file on the feed server.
  std::string path;
  // SHA-256 of the delta archive.
  std::string sha256;
  // The archive's size in bytes.
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> installedBytes;

  bool operator==(const Delta&) const = default;
};

// Parses a signed feed index text and verifies it with the feed's current key ring;
// nullopt when it is not a validly signed index.
using IndexVerifier = std::function<std::optional<FeedIndex>(std::string_view text)>;
// The feed sets its verifier at start-up. Until then none is set and no index text
// verifies, so no delta can prove its base and every delta install is refused.
void setIndexVerifier(IndexVerifier verifier);
IndexVerifier indexVerifier();

// Whether a game is playing now.
using Playing = std::function<bool()>;

struct Request {
  // The new engine's item.
  FeedItem item = {};
  Delta delta = {};
  // The downloaded delta archive.
  std::filesystem::path archive = {};
  // The base engine's record in the feed state; its index is the signed text the base was
  // installed from.
  FeedState::Record base = {};
  // The index page that lists the item, and the receipt, for the install record.
  FeedIndex page = {};
  std::optional<std::string> receipt = std::nullopt;
};

// Installs the delta's engine into the runtimes folder. Throws FeedFailureError (mismatch
// for a wrong archive, base or result; invalid for a refused archive or path; busy when a
// game started meanwhile), the program runner's errors, file-system errors, the runtimes
// folder's and the manifest checks' errors, the check's error, or CancellationError. A
// version already installed once the lock is held is success. The delta archive is removed
// only once the install is recorded.
void install(const Request& request, FeedState& state, const RuntimeFolder& runtimes,
             const Playing& playing,
             const EngineCodeCheck::Check& check = EngineCodeCheck::defaultCheck(),
             std::stop_token stop = {});

// Builds the engine of `version` in `build` (which must not exist) from the verified
// `base` and the unpacked `delta`: the base's copy, less the files the new manifest drops,
// with the delta's files over it and the delta's runtime.json, verified in full. On failure
// `build` is removed. Once made, the build folder is held and changed only through that handle.
// beforeCopy, when given, is called before each item is copied into it.
void apply(const std::filesystem::path& base, const std::filesystem::path& delta,
           const std::filesystem::path& build, std::string_view version, std::stop_token stop = {},
           const FolderCopy::EntryObserver& beforeCopy = {});

// The steps a full archive install shares with a delta install.
// Throws FeedFailureError (mismatch) unless the downloaded archive has the listed size and
// SHA-256 digest.
void requireArchive(const std::filesystem::path& archive, std::optional<std::int64_t> size,
                    const std::string& digest);
// Records the item as installed from `page` with `receipt`, then removes the downloaded
// archive.
void recordInstall(const FeedItem& item, const FeedIndex& page,
                   const std::optional<std::string>& receipt, const std::filesystem::path& archive,
                   FeedState& state);

// root/relative for a manifest path: not empty, no leading "/", no "\", no empty, "." or
// ".." piece, and no parent folder under root that is a symbolic link. Throws
// FeedFailureError (invalid) otherwise.
std::filesystem::path resolve(std::string_view relative, const std::filesystem::path& root);

}  // namespace ombrel::EngineDelta
