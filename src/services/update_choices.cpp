/*
 * Keeps the player's answers about updates in the preference store and works out from them whether
 * a version stays quiet. Each question reads the store again, so nothing is cached here and an
 * answer counts at once. One skipped version and one postponed version are remembered, each
 * replaced by the next answer of its kind. UpdatePrompt::version stands apart: it decides from its
 * arguments alone.
 */
#include "services/update_choices.h"

#include <charconv>

#include "core/preference_store.h"

namespace ombrel {

namespace {

// Answers are found again by these exact strings, so renaming one loses what was stored under it.
// The later keys form a pair, as do the release keys.
constexpr const char* skippedKey = "ui.update.skippedVersion";
constexpr const char* laterVersionKey = "ui.update.laterVersion";
constexpr const char* laterUntilKey = "ui.update.laterUntil";
constexpr const char* promptedKey = "ui.update.promptedVersion";
constexpr const char* releaseVersionKey = "ui.update.releaseVersion";
constexpr const char* releaseDateKey = "ui.update.releaseDate";
constexpr const char* lastCheckKey = "ui.update.lastScheduledCheck";

// Dates are kept as the app's files keep them: seconds since the reference date.
nlohmann::json dateValue(Date date) { return date.secondsSinceReference; }

}  // namespace

UpdateChoices::UpdateChoices(std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {}

std::optional<std::string> UpdateChoices::text(const char* key) const {
  const auto value = store_->object(key);
  // A value of another type counts as no answer, because get would throw on it.
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<Date> UpdateChoices::date(const char* key) const {
  const auto value = store_->object(key);
  if (!value || !value->is_number()) return std::nullopt;
  return Date{value->get<double>()};
}

std::optional<std::string> UpdateChoices::skippedVersion() const { return text(skippedKey); }

std::optional<std::string> UpdateChoices::promptedVersion() const { return text(promptedKey); }

std::optional<UpdateChoices::Quiet> UpdateChoices::quiet(const std::string& version,
                                                         bool critical, Date now) const {
  // A critical update passes a skip but still honours a "later" below. An unset key never equals a
  // version.
  if (!critical && skippedVersion() == version) return Quiet::skipped();
  if (text(laterVersionKey) == version) {
    // An end already reached is over; one more than a day ahead (a clock set back, a damaged
    // value) isn't believed.
    if (const auto until = date(laterUntilKey);
        until && now < *until && *until <= now.adding(laterInterval)) {
      return Quiet::later(*until);
    }
  }
  return std::nullopt;
}

void UpdateChoices::skip(const std::string& version) {
  store_->set(version, skippedKey);
  // A skip replaces a postponement, whichever version that was for.
  store_->set(std::nullopt, laterVersionKey);
  store_->set(std::nullopt, laterUntilKey);
}

Date UpdateChoices::later(const std::string& version, Date now) {
  const Date until = now.adding(laterInterval);
  // Version and end are written together, since quiet needs both. The skipped version is left as
  // it is.
  store_->set(version, laterVersionKey);
  store_->set(dateValue(until), laterUntilKey);
  return until;
}

void UpdateChoices::markPrompted(const UpdateBadge& badge) {
  // Only a badge that carries an offer to act on counts as a prompt.
  if (badge.kind != UpdateBadge::Kind::ready && badge.kind != UpdateBadge::Kind::later) return;
  if (!badge.offered) return;
  store_->set(badge.offered->version, promptedKey);
}

void UpdateChoices::recordRelease(const std::string& version, Date date) {
  store_->set(version, releaseVersionKey);
  store_->set(dateValue(date), releaseDateKey);
}

std::optional<std::pair<std::string, Date>> UpdateChoices::release() const {
  auto version = text(releaseVersionKey);
  const auto when = date(releaseDateKey);
  // Half a record is no record: both the version and its date must be readable.
  if (!version || !when) return std::nullopt;
  return std::pair{std::move(*version), *when};
}

std::optional<Date> UpdateChoices::lastScheduledCheck() const { return date(lastCheckKey); }

void UpdateChoices::setLastScheduledCheck(std::optional<Date> when) {
  store_->set(when ? std::optional<nlohmann::json>(dateValue(*when)) : std::nullopt,
              lastCheckKey);
}

std::optional<std::string> UpdateChoices::skippedVersion(const std::string& newerThan) const {
  auto skipped = skippedVersion();
  // A skip of the running version or an older one has nothing left to hold back. It stays stored
  // and is only left out of the answer.
  if (!skipped || !AppLocation::isNewer(*skipped, newerThan)) return std::nullopt;
  return skipped;
}

std::optional<std::string> UpdatePrompt::version(const Moment& moment,
                                                 const std::optional<std::string>& prompted,
                                                 const std::optional<std::string>& asked) {
  if (!moment.settled) return std::nullopt;
  if (moment.playing || moment.sheetOpen || moment.paletteOpen) return std::nullopt;
  // A postponed offer has the later kind, so it stops here until its badge is ready again.
  if (moment.update.kind != UpdateBadge::Kind::ready || !moment.update.offered) {
    return std::nullopt;
  }
  const UpdateOffer& offer = *moment.update.offered;
  if (!offer.downloaded) return std::nullopt;
  // An empty prompted or asked never equals a version, so it blocks nothing.
  if (prompted == offer.version || asked == offer.version) return std::nullopt;
  return offer.version;
}

}  // namespace ombrel
