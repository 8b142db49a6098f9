// Full engine archives from the signed feed, on their way to the engine install: the
// download must be the archive the feed item describes; an engine of that version already
// installed is adopted instead of unpacked again; the unpacked engine must carry the
// item's runtime.json and pass the check; nothing may be busy at the swap; and the install
// is recorded in the feed state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/engine_signature.h"
#include "engine/feed_index.h"
#include "engine/feed_item.h"
#include "engine/feed_state.h"
#include "engine/runtime_folder.h"
#include "platform/disk_space.h"

namespace ombrel::EngineDelta {

// Whether the engine must not change now (a game is playing, the engine is in use).
using Busy = std::function<bool()>;

struct ArchiveRequest {
  FeedItem item = {};
  // The size in bytes the feed lists for the item's archive.
  std::optional<std::int64_t> size = std::nullopt;
  // The downloaded archive.
  std::filesystem::path archive = {};
  // The index page that lists the item, and the receipt, for the install record.
  FeedIndex page = {};
  std::optional<std::string> receipt = std::nullopt;
  // Install even when the version is already installed (the repair action).
  bool force = false;
};

// Installs or adopts the item's engine. Throws FeedFailureError (busy when busy at the start
// or at the swap, or for a withdrawn item or one without a version; invalid for an item
// without a title; mismatch for an archive or unpacked runtime.json other than the item's),
// the check's error, the engine install's errors, file-system errors, or
// CancellationError. The archive is removed once the install is recorded.
void installArchive(const ArchiveRequest& request, FeedState& state, const RuntimeFolder& runtimes,
                    const Busy& busy,
                    const EngineCodeCheck::Check& check = EngineCodeCheck::defaultCheck(),
                    const DiskSpace& disk = DiskSpace(), std::stop_token stop = {});

// Engine adoption (EngineFeed::adopt) as the feed's update task calls it: true when the item
// is now recorded as installed.
bool adopt(const FeedItem& item, const FeedIndex& page, FeedState& state,
           const RuntimeFolder& runtimes = RuntimeFolder::live(),
           const EngineCodeCheck::Check& check = EngineCodeCheck::defaultCheck(),
           std::stop_token stop = {});

}  // namespace ombrel::EngineDelta
