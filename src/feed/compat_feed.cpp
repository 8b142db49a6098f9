/*
 * Turns a downloaded compatibility list into an installed snapshot. The file is read into memory
 * once, every check runs on those bytes, and the same bytes are written out, so the downloaded
 * file is not opened again. The feed state is told last.
 */
#include "feed/compat_feed.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "base/own_folders.h"
#include "base/strict_json.h"
#include "base/whole_file.h"
#include "compat/compat_db.h"
#include "engine/feed_failure.h"
#include "feed/sha256.h"

namespace ombrel::CompatFeed {

std::filesystem::path snapshot(const std::filesystem::path& feedsFolder, std::int64_t revision) {
  return feedsFolder / "compat" / (std::to_string(revision) + ".json");
}

void install(const FeedItem& item, const std::filesystem::path& file, const FeedIndex& index,
             FeedState& state, const Date& at) {
  const auto mismatch = [] { return FeedFailureError(FeedFailure::mismatch); };
  if (item.size < 0) throw mismatch();
  // One byte past the promised size is enough to know the file is too long.
  std::error_code error;
  // For an item of 1000 bytes the limit is 1001. A file over the limit is a mismatch like any
  // other wrong size, while other read errors go to the caller as file system errors.
  const std::optional<std::string> bytes =
      readWholeFileText(file, static_cast<std::uint64_t>(item.size) + 1, error);
  if (!bytes) {
    if (error == std::errc::file_too_large) throw mismatch();
    throw std::filesystem::filesystem_error("The compatibility list could not be read.", file,
                                            error);
  }
  if (static_cast<std::int64_t>(bytes->size()) != item.size) throw mismatch();
  // The digest of the bytes about to be written, not of the file again: it may have changed.
  if (sha256Hex(*bytes) != item.sha256) throw mismatch();
  const std::optional<StrictJSON> document = StrictJSON::parse(*bytes);
  if (!document || !document->objectValue()) throw mismatch();
  const StrictJSON* revision = document->member("revision");
  // An item without a revision is refused here, before its revision names the snapshot below.
  if (!item.revision || !revision || revision->intValue() != item.revision) throw mismatch();
  const StrictJSON* games = document->member("games");
  if (!games || !games->arrayValue()) throw mismatch();
  if (!CompatDB::fromData(*bytes)) throw mismatch();

  const std::filesystem::path target = snapshot(state.root(), *item.revision);
  Paths::writeOwnFile(target, *bytes);
  // Comes after the write, so a write that throws leaves the item unrecorded.
  state.markInstalled(item, index, std::nullopt, at);
}

}  // namespace ombrel::CompatFeed
