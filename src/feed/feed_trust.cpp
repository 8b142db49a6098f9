/*
 * Reads what stored index texts claim about themselves, keeps the feed state in line with the key
 * ring, and takes a downloaded profile pack from file to recorded install. FeedKeyTrust::apply
 * calls claimedKey for each record, as FeedStateStore does for index.fix1 at start.
 * ProfileFeed::install finishes its checks before its first write, so a refused pack leaves both
 * folder and state as they were.
 */
#include "feed/feed_trust.h"

#include <sys/stat.h>

#include <system_error>

#include "base/own_folders.h"
#include "base/strict_json.h"
#include "base/whole_file.h"
#include "core/app_language.h"
#include "core/profile_pack.h"
#include "engine/feed_failure.h"
#include "feed/sha256.h"
#include "service/compact_token.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxIndexPayload = 262'144;

[[noreturn]] void mismatch() { throw FeedFailureError(FeedFailure::mismatch); }

}  // namespace

// Read without checking the signature: trust only ever disables with it.
std::optional<std::pair<std::int64_t, std::int64_t>> FeedKeyTrust::claimedKey(const std::string& text) {
  std::optional<CompactToken> token = CompactToken::parse(text, maxIndexPayload);
  if (!token) return std::nullopt;
  std::optional<StrictJSON> payload = StrictJSON::parse(
      std::string_view(reinterpret_cast<const char*>(token->payload.data()), token->payload.size()));
  if (!payload) return std::nullopt;
  const StrictJSON* kid = payload->member("kid");
  const StrictJSON* seq = payload->member("seq");
  if (!kid || !seq) return std::nullopt;
  std::optional<std::int64_t> kidValue = kid->intValue();
  std::optional<std::int64_t> seqValue = seq->intValue();
  if (!kidValue || !seqValue) return std::nullopt;
  return std::pair{*kidValue, *seqValue};
}

std::optional<std::int64_t> FeedKeyTrust::claimedIssueTime(const std::string& text) {
  std::optional<CompactToken> token = CompactToken::parse(text, maxIndexPayload);
  if (!token) return std::nullopt;
  std::optional<StrictJSON> payload = StrictJSON::parse(
      std::string_view(reinterpret_cast<const char*>(token->payload.data()), token->payload.size()));
  // An unparsable payload and a missing "iat" both end as a null pointer here, so one test covers
  // them.
  const StrictJSON* issued = payload ? payload->member("iat") : nullptr;
  return issued ? issued->intValue() : std::nullopt;
}

void FeedKeyTrust::apply(const KeyRing& ring, std::int64_t floor, FeedState& state) {
  const bool storedCompromised = ring.status(state.current().kid) == KidStatus::compromised;
  state.change(true, [&](FeedState::State& document) {
    if (storedCompromised) {
      // Only ever lowers the number: with floor 40, a stored 57 becomes 40 and a stored 30 stays
      // 30.
      document.seq = std::min(floor, document.seq);
      document.etag.reset();
    }
    for (auto& [path, record] : document.records) {
      std::optional<std::pair<std::int64_t, std::int64_t>> claimed = claimedKey(record.index);
      // The floor itself is still accepted: with floor 40, a compromised key's record claiming 40
      // is left alone and one claiming 41 is disabled. Nothing here clears the flag again.
      if (!claimed) {
        record.disabled = true;
      } else if (ring.status(claimed->first) == KidStatus::compromised && floor < claimed->second) {
        record.disabled = true;
      }
    }
  });
}

fs::path ProfileFeed::folder(const FeedState& state) { return state.root() / "profiles"; }

void ProfileFeed::install(const FeedItem& item, const fs::path& file, const FeedIndex& index,
                          const std::optional<std::string>& receipt, FeedState& state,
                          std::int64_t build, const Date& now, const std::string& language) {
  // Sized before it is read whole: a file larger than promised is never loaded.
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) throw fs::filesystem_error("Couldn't read the downloaded profile pack", file, error);
  // The sign is tested before the cast, which would turn -1 into a huge unsigned size.
  if (item.size < 0 || size != static_cast<std::uintmax_t>(item.size)) mismatch();
  std::optional<std::string> bytes =
      readWholeFileText(file, static_cast<std::uint64_t>(item.size), error);
  if (!bytes) throw fs::filesystem_error("Couldn't read the downloaded profile pack", file, error);
  // The file can change between the size query and the read, so the bytes in hand are measured
  // again.
  if (bytes->size() != static_cast<std::size_t>(item.size)) mismatch();
  if (sha256Hex(*bytes) != item.sha256) mismatch();
  ProfilePack pack;
  try {
    pack = ProfilePack::fromData(*bytes, language.empty() ? RegionLanguage::appLanguageCode() : language, build);
  } catch (const ProfilePack::Invalid&) {
    throw FeedFailureError(FeedFailure::invalid);
  }
  // The file is named after the pack's revision, while VerifiedFeedMemo looks it up by the item's,
  // so the two must agree. An item without a revision is refused.
  if (!item.revision || pack.revision != *item.revision || pack.minimumApp != item.minimumApp) {
    mismatch();
  }
  const fs::path profiles = folder(state);
  // Written before the install is recorded, so a recorded pack already has its file. If recording
  // throws, current.json still holds the earlier pack.
  Paths::writeOwnFile(profiles / (std::to_string(pack.revision) + ".json"), *bytes);
  state.markInstalled(item, index, receipt, now);
  Paths::writeOwnFile(profiles / "current.json", *bytes);
}

}  // namespace ombrel
