#include "service/trusted_keys.h"

#include <algorithm>

#include "base/base64.h"
#include "base/brand.h"
#include "base/log.h"
#include "base/unicode.h"
#include "engine/runtime_memo.h"
#include "service/feed_config.h"
#include "service/service_config.h"
#include "service/signed_token.h"

namespace ombrel {
namespace {

std::set<std::int64_t> compromisedIn(const EpochClaims::Statuses& statuses) {
  std::set<std::int64_t> ids;
  for (const auto& [kid, status] : statuses) {
    if (status == KidStatus::compromised) ids.insert(kid);
  }
  return ids;
}

// The families whose key ids an epoch can mark compromised.
constexpr KeyFamily statusFamilies[] = {KeyFamily::server, KeyFamily::release};

void addCompromised(EpochRecord& record, KeyFamily family, const std::set<std::int64_t>& ids) {
  if (ids.empty()) return;
  record.compromised[std::string(rawValue(family))].insert(ids.begin(), ids.end());
}

}  // namespace

TrustedKeys::Keys TrustedKeys::Keys::builtIn() {
  Keys keys;
  keys.server = parseKeyRing(OMBREL_SERVER_KEYS);
  keys.recovery = parseKeyRing(OMBREL_RECOVERY_KEYS);
  keys.epoch = OMBREL_BUILT_IN_EPOCH;
  keys.release = [] { return FeedConfig::releaseKeyData(); };
  keys.releaseStatuses = FeedConfig::releaseStatuses();
  std::string downloads = Brand::downloads;
  if (!downloads.empty()) keys.epochAddress = downloads + "/keys/epoch";
  return keys;
}

TrustedKeys::TrustedKeys(Keys keys, std::shared_ptr<EpochRecordStore> store, EpochFetch fetch)
    : keys_(std::move(keys)), store_(std::move(store)), fetch_(std::move(fetch)) {
  restore();
}

KeyRing TrustedKeys::recoveryRing() const {
  return KeyRing{keys_.recovery, std::nullopt, keys_.kids};
}

std::optional<EpochClaims> TrustedKeys::check(std::string_view text) const {
  std::optional<Verified<EpochClaims>> verified = SignedToken::epoch(text, recoveryRing());
  if (!verified) return std::nullopt;
  return std::move(verified->claims);
}

std::vector<TrustedKeys::Counted> TrustedKeys::counted(
    const std::optional<Adopted>& adopted) const {
  std::vector<std::string> candidates;
  if (adopted && adopted->record.history) candidates = *adopted->record.history;
  candidates.push_back(keys_.epoch);
  if (adopted) candidates.push_back(adopted->record.text);

  std::int64_t ceiling = adopted ? adopted->record.n : 0;
  std::vector<Counted> epochs;
  for (const std::string& text : candidates) {
    if (text.empty()) continue;
    std::optional<EpochClaims> claims = check(text);
    if (claims && claims->n <= ceiling) epochs.push_back(Counted{claims->n, std::move(*claims)});
  }
  // Both families take epochs in number order, so which of two epochs that add a key under
  // one id wins does not hang on the order of the history.
  std::stable_sort(epochs.begin(), epochs.end(),
                   [](const Counted& a, const Counted& b) { return a.n < b.n; });
  return epochs;
}

KeyRing TrustedKeys::ring(KeyFamily family) const {
  if (family == KeyFamily::recovery) return recoveryRing();

  std::optional<Adopted> adopted;
  std::optional<BelowFloor> below;
  {
    std::scoped_lock hold(lock_);
    adopted = adopted_;
    if (!adopted_) below = belowFloor_;
  }
  KeyRing ring;
  ring.kids = keys_.kids;
  // The epoch that set the floor is gone with the copies: no key is trusted until one at or
  // above it is fetched; the revocations wait in belowFloor_ for it.
  if (below) return ring;
  ring.keys = family == KeyFamily::server ? keys_.server
                                          : (keys_.release ? keys_.release() : KeyRingKeys{});
  std::vector<Counted> epochs = counted(adopted);
  std::set<std::int64_t> compromised;
  for (const Counted& epoch : epochs) {
    auto added = epoch.claims.added.find(family);
    if (added != epoch.claims.added.end()) {
      // A key already present, a built-in one above all, is never replaced.
      for (const auto& [kid, key] : added->second) ring.keys.emplace(kid, key);
    }
    std::set<std::int64_t> marked = compromisedIn(epoch.claims.statuses(family));
    compromised.insert(marked.begin(), marked.end());
  }
  // The record keeps them too: its history is no proof, since a copy can be stripped of it.
  if (adopted) {
    auto kept = adopted->record.compromised.find(std::string(rawValue(family)));
    if (kept != adopted->record.compromised.end()) {
      compromised.insert(kept->second.begin(), kept->second.end());
    }
  }

  if (family == KeyFamily::server) {
    if (adopted) ring.statuses = adopted->claims.server;
  } else if (adopted && adopted->claims.release) {
    ring.statuses = *adopted->claims.release;
  } else {
    ring.statuses = keys_.releaseStatuses;
  }
  // A compromised key stays compromised, whatever a later epoch says of it.
  if (!compromised.empty()) {
    if (!ring.statuses) ring.statuses.emplace();
    for (std::int64_t kid : compromised) (*ring.statuses)[kid] = KidStatus::compromised;
  }
  return ring;
}

std::optional<TrustedKeys::Adoption> TrustedKeys::adopt(std::string_view text) {
  std::string trimmed = Unicode::trimmedWhitespace(text);
  std::optional<EpochClaims> claims = check(trimmed);
  if (!claims) return std::nullopt;

  // One adoption at a time from here: otherwise a lower epoch's record could be saved after
  // a higher one's and come back at the next start, and a record could miss the keys of an
  // epoch adopted while it was built.
  std::scoped_lock adopting(adoptLock_);
  // Never below an epoch adopted before, whatever the copies on disk say now.
  if (store_ && claims->n < store_->epochFloor()) {
    Log::error("keys", "epoch.below-floor", {{"n", claims->n}});
    return std::nullopt;
  }
  std::optional<Adopted> previous;
  std::optional<BelowFloor> below;
  {
    std::scoped_lock hold(lock_);
    if (adopted_ && adopted_->record.n >= claims->n) return std::nullopt;
    previous = adopted_;
    if (!adopted_) below = belowFloor_;
  }
  // Below the floor the lower copy carries its history and keys on, and the floor's
  // revocations join them.
  if (below) {
    if (claims->n < below->floor) return std::nullopt;
    previous = below->lower;
    if (previous) {
      previous->record.compromised = below->compromised;
    } else if (!below->compromised.empty()) {
      previous.emplace();
      previous->record.compromised = below->compromised;
    }
  }

  EpochRecord record;
  record.text = trimmed;
  record.n = claims->n;
  if (previous) record.added = previous->record.added;
  for (const auto& [family, keys] : claims->added) {
    for (const auto& [kid, key] : keys) {
      record.added[std::string(rawValue(family))][std::to_string(kid)] = Base64::encoded(key);
    }
  }
  std::vector<std::string> history;
  auto remember = [&history](const std::string& earlier) {
    if (!earlier.empty() && std::find(history.begin(), history.end(), earlier) == history.end()) {
      history.push_back(earlier);
    }
  };
  if (previous && previous->record.history) {
    for (const std::string& earlier : *previous->record.history) remember(earlier);
  }
  if (previous) remember(previous->record.text);
  remember(keys_.epoch);
  record.history = std::move(history);

  // Every key compromised so far stays so in the record, whatever its history holds.
  if (previous) {
    record.compromised = previous->record.compromised;
    for (const Counted& epoch : counted(previous)) {
      for (KeyFamily family : statusFamilies) {
        addCompromised(record, family, compromisedIn(epoch.claims.statuses(family)));
      }
    }
  }
  // Compared with every key compromised so far, as the server ring stands before.
  std::set<std::int64_t> before;
  if (auto kept = record.compromised.find(std::string(rawValue(KeyFamily::server)));
      kept != record.compromised.end()) {
    before = kept->second;
  }
  for (KeyFamily family : statusFamilies) {
    addCompromised(record, family, compromisedIn(claims->statuses(family)));
  }
  Adoption adoption{claims->n, {}};
  for (std::int64_t kid : compromisedIn(claims->server)) {
    if (!before.contains(kid)) adoption.newlyCompromised.insert(kid);
  }

  if (store_) {
    // Kept apart from the copies first, so the floor never stands above what it kept.
    store_->keepFloorState({claims->n, claims->feedFloor, record.compromised});
    store_->saveEpochRecord(record);
  }

  {
    std::scoped_lock hold(lock_);
    if (adopted_ && adopted_->record.n >= claims->n) return std::nullopt;
    adopted_ = Adopted{std::move(record), std::move(*claims)};
    belowFloor_.reset();
  }
  RuntimeMemo::invalidate();
  Log::info("keys", "epoch.adopted",
            {{"n", adoption.n},
             {"compromised", static_cast<std::int64_t>(adoption.newlyCompromised.size())}});
  return adoption;
}

void TrustedKeys::adoptBuiltInEpoch() {
  if (!keys_.epoch.empty()) adopt(keys_.epoch);
}

std::int64_t TrustedKeys::adoptedEpochNumber() const {
  std::scoped_lock hold(lock_);
  if (adopted_) return adopted_->record.n;
  return belowFloor_ ? belowFloor_->floor : 0;
}

std::int64_t TrustedKeys::feedFloor() const {
  std::scoped_lock hold(lock_);
  if (adopted_) return adopted_->claims.feedFloor;
  return belowFloor_ ? belowFloor_->feedFloor : 0;
}

bool TrustedKeys::awaitingFloorEpoch() const {
  std::scoped_lock hold(lock_);
  return !adopted_ && belowFloor_.has_value();
}

bool TrustedKeys::mayFetchForUnknownKid(std::chrono::system_clock::time_point now) {
  std::scoped_lock hold(fetchLock_);
  if (unknownKidFetch_) {
    auto since = now - *unknownKidFetch_;
    if (since >= std::chrono::seconds(0) && since < std::chrono::seconds(3600)) return false;
  }
  unknownKidFetch_ = now;
  return true;
}

void TrustedKeys::refreshEpoch() {
  if (!fetch_ || keys_.epochAddress.empty()) return;
  std::optional<std::string> text = fetch_(keys_.epochAddress);
  if (text) adopt(*text);
}

void TrustedKeys::restore() {
  std::vector<EpochRecord> copies =
      store_ ? store_->loadEpochRecords() : std::vector<EpochRecord>{};
  const std::int64_t floor = store_ ? store_->epochFloor() : 0;
  const EpochFloorState kept = store_ ? store_->floorState() : EpochFloorState{};
  // The compromised keys of every copy that reads count, and those the floor kept: one copy
  // stripped of them, or both put back, doesn't clear them.
  std::map<std::string, std::set<std::int64_t>> compromised = kept.compromised;
  for (const EpochRecord& copy : copies) {
    for (const auto& [family, ids] : copy.compromised) compromised[family].insert(ids.begin(), ids.end());
  }
  std::optional<Adopted> pick;
  std::optional<Adopted> lower;
  for (EpochRecord& copy : copies) {
    std::optional<EpochClaims> claims = check(copy.text);
    if (!claims || claims->n != copy.n) continue;
    // What a copy's own tokens marked compromised counts too, whichever copy is picked.
    std::optional<Adopted> candidate = Adopted{std::move(copy), std::move(*claims)};
    for (const Counted& epoch : counted(candidate)) {
      for (KeyFamily family : statusFamilies) {
        std::set<std::int64_t> ids = compromisedIn(epoch.claims.statuses(family));
        if (!ids.empty()) compromised[std::string(rawValue(family))].insert(ids.begin(), ids.end());
      }
    }
    // Among equal numbers the first loaded wins.
    std::optional<Adopted>& slot = candidate->record.n < floor ? lower : pick;
    if (!slot || candidate->record.n > slot->record.n) slot = std::move(candidate);
  }
  if (pick) {
    pick->record.compromised = std::move(compromised);
    std::scoped_lock hold(lock_);
    if (!adopted_ || pick->record.n >= adopted_->record.n) adopted_ = std::move(pick);
  } else if (floor > 0) {
    // Both copies put back below the floor, or lost: never trust less than the floor did.
    Log::error("keys", "epoch.below-floor",
               {{"n", lower ? lower->record.n : std::int64_t{0}}, {"floor", floor}});
    BelowFloor below;
    below.floor = floor;
    below.feedFloor = kept.n >= floor ? kept.feedFloor : 0;
    below.compromised = std::move(compromised);
    below.lower = std::move(lower);
    std::scoped_lock hold(lock_);
    if (!adopted_) belowFloor_ = std::move(below);
  }
  RuntimeMemo::invalidate();
}

}  // namespace ombrel
