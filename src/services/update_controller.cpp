/*
 * Stands between the update framework and the player, deciding when checks may run and what the
 * badge shows. The updater asks through mayCheck and shouldProceed and reports through willShow,
 * installOnQuit and aborted. A found update becomes waiting_ in offer, and showWaiting turns that
 * into a badge once play, the player's answers and a running install allow it. installNow_ holds
 * the handler of a downloaded update and decides whether installUpdate installs or checks. start
 * has to succeed first: isRunning_ guards the calls into the framework. Delayed work holds this
 * object weakly and does nothing once it is gone.
 */
#include "services/update_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "base/brand.h"
#include "base/log.h"
#include "core/localizer.h"
#include "services/release_notes.h"

namespace ombrel {

namespace {

// The domain marks these as the app's own refusals, and aborted relies on it to keep them from
// showing as problems.
std::optional<UpdateError> refusal(int code, std::string description) {
  return UpdateError{Updates::errorDomain(), code, std::move(description)};
}

}  // namespace

std::string Updates::errorDomain() { return std::string(Brand::bundleID) + ".updates"; }

Updates::Updates(Inputs inputs) : in_(std::move(inputs)) {}

void Updates::onChange(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

void Updates::changed() {
  // A copy, so an observer that adds another doesn't pull the list away.
  const auto observers = observers_;
  for (const auto& observer : observers) observer();
}

void Updates::setBadge(UpdateBadge badge) {
  // Observers hear only of a real change, so setting the same badge again costs them nothing.
  if (badge == badge_) return;
  badge_ = std::move(badge);
  changed();
}

void Updates::setDownloaded(bool downloaded) {
  if (downloaded == isDownloaded_) return;
  isDownloaded_ = downloaded;
  changed();
}

void Updates::after(double seconds, std::stop_token stop, std::function<void(Updates&)> work) {
  // An end already past gives negative seconds; the lower bound still sends the work through the
  // queue after a short wait. Stopping the token cancels it.
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(std::max(seconds, shortestWait)));
  in_.main->postAfter(delay, std::move(stop),
                      [weak = weak_from_this(), work = std::move(work)] {
                        if (auto self = weak.lock()) work(*self);
                      });
}

// --- start-up and channels

void Updates::start(std::function<bool()> isPlaying) {
  // May be called again: the play test is replaced, while the launch time and the channel watch
  // are set only once. The rest is tried on each call until the framework runs.
  isPlaying_ = std::move(isPlaying);
  if (!launched_) launched_ = now();
  notePlay();
  if (!watching_) {
    watching_ = true;
    // Watching begins before the first read, so a change between the two isn't missed. A value
    // reported twice is ignored by applyChannels.
    if (in_.watchTestVersions) {
      in_.watchTestVersions([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->applyChannels(self->in_.testVersions());
      });
    }
    applyChannels(in_.testVersions());
  }
  if (isRunning_) return;
  if (!in_.framework || !in_.framework->configured() || in_.presentation) return;
  try {
    in_.framework->start(weak_from_this());
  } catch (const std::exception& error) {
    Log::error("updates", "start.failed", {{"error", std::string(error.what())}});
    // isRunning_ is still false here, so a later start tries again.
    return;
  }
  in_.framework->observeCanCheck([weak = weak_from_this()](bool can) {
    auto self = weak.lock();
    if (!self || self->canCheck_ == can) return;
    self->canCheck_ = can;
    self->changed();
  });
  // Set only after the framework has started. From here on in_.framework is known to exist, which
  // the other methods rely on.
  isRunning_ = true;
  if (std::optional<std::string> skipped = in_.choices->skippedVersion(in_.runningVersion)) {
    // Set directly, not through setBadge, because changed() follows in either case.
    badge_ = UpdateBadge::skipped(*skipped);
  }
  changed();
  Log::info("updates", "started", {{"feed", in_.framework->feedAddress().value_or("")}});
}

void Updates::applyChannels(bool testVersions) {
  if (lastTestVersions_ == testVersions) return;
  lastTestVersions_ = testVersions;
  std::set<std::string> wanted;
  if (testVersions) wanted.insert(testChannel);
  // Comes before the comparison of channels, so a test offer is cleared on a change of the setting
  // even if the channel set stays the same.
  dropTestOffer();
  if (wanted == channels_) return;
  channels_ = std::move(wanted);
  Log::info("updates", "channels", {{"test", !channels_.empty()}});
  if (isRunning_) in_.framework->resetUpdateCycleAfterDelay();
}

void Updates::dropTestOffer() {
  if (!waitingIsTest_) return;
  waitingIsTest_ = false;
  // The handler goes with the offer. Otherwise installUpdate could still install a test version
  // after test versions were turned off.
  installNow_ = nullptr;
  setDownloaded(false);
  clearWaiting();
  Log::info("updates", "test-offer.cleared");
}

// --- checks

void Updates::checkForUpdates() {
  // The feed check runs even when the framework isn't running.
  if (in_.feedCheck) in_.feedCheck();
  if (!isRunning_) return;
  in_.main->post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->in_.framework->checkForUpdates();
  });
}

bool Updates::checksAutomatically() const {
  // isRunning_ is tested first because there may be no framework to ask.
  return isRunning_ && in_.framework->automaticallyChecks();
}
void Updates::setChecksAutomatically(bool on) {
  if (!isRunning_) return;
  changed();
  in_.framework->setAutomaticallyChecks(on);
}
bool Updates::downloadsAutomatically() const {
  return isRunning_ && in_.framework->automaticallyDownloads();
}
void Updates::setDownloadsAutomatically(bool on) {
  if (!isRunning_) return;
  changed();
  in_.framework->setAutomaticallyDownloads(on);
}
bool Updates::automaticUpdatesAllowed() const {
  return isRunning_ && in_.framework->allowsAutomaticUpdates();
}

std::optional<UpdateError> Updates::mayCheck(UpdateCheckKind kind) {
  if (kind != UpdateCheckKind::scheduled) return std::nullopt;
  // Refusing also arranges the check for later, so a held check is put off and not lost. Checks of
  // other kinds have already passed above.
  if (holdScheduledCheck()) {
    return refusal(held, std::string(Brand::name) + " checks for updates away from play.");
  }
  // Noted when the check is allowed, whatever it finds. scheduledCheckHold measures from this
  // time.
  in_.choices->setLastScheduledCheck(now());
  return std::nullopt;
}

std::optional<UpdateError> Updates::shouldProceed(const UpdateItem& item, UpdateCheckKind kind) {
  const bool scheduled = kind == UpdateCheckKind::scheduled;
  if (scheduled) {
    const auto quiet = in_.choices->quiet(item.version, item.critical, now());
    // Only a skip stops a scheduled find. A postponed version goes on, and showWaiting keeps its
    // badge quiet.
    if (quiet && quiet->kind == UpdateChoices::Quiet::Kind::skipped) {
      return refusal(skippedVersion,
                     "The player skipped " + std::string(Brand::name) + " " + item.version + ".");
    }
  }
  // From here on the item is a test version; others have been let through.
  if (item.channel != testChannel) return std::nullopt;
  if (channels_.empty()) {
    // The one refusal written for the player: a check by hand can end with it.
    return refusal(testVersion,
                   localized("Test versions are off for this computer now. Check for updates "
                             "again to get the newest normal version.",
                             "An update check that found only a test version"));
  }
  if (!scheduled) return std::nullopt;
  // A test version found in the background never downloads by itself: it waits in the badge.
  recordRelease(item);
  // Offered as not critical whatever the item says, so a skip can hold it back. The refusal below
  // stops the updater from going further, while the offer stays with this object.
  offer(offerOf(item, static_cast<bool>(installNow_), false), true);
  return refusal(testVersion, "A test version waits for the player.");
}

// --- the updater's reports

UpdateOffer Updates::offerOf(const UpdateItem& item, bool downloaded, bool critical) const {
  return UpdateOffer{item.version, ReleaseNotesText::parse(item.description, item.format),
                     item.date, downloaded, critical};
}

void Updates::recordRelease(const UpdateItem& item) {
  // An item without a date leaves the stored pair alone, so a version never stands beside another
  // version's date.
  if (item.date) in_.choices->recordRelease(item.version, *item.date);
}

void Updates::playerChose(const UpdateItem& item, UpdateChoice choice) {
  // Only a skip changes anything here. It forgets the handler, the offer and the timer together,
  // so none of them can bring the badge back.
  if (choice != UpdateChoice::skip) return;
  installNow_ = nullptr;
  setDownloaded(false);
  waiting_.reset();
  waitingIsTest_ = false;
  if (relight_) relight_->request_stop();
  relight_.reset();
  relightDate_.reset();
  // A critical version isn't stored as skipped, and its badge goes out instead of turning to
  // skipped.
  if (!item.critical) in_.choices->skip(item.version);
  if (badge_.kind != UpdateBadge::Kind::installing) {
    setBadge(item.critical ? UpdateBadge::none() : UpdateBadge::skipped(item.version));
  }
}

bool Updates::installOnQuit(const UpdateItem& item, std::function<void()> installNow) {
  const bool test = item.channel == testChannel;
  if (test && channels_.empty()) return true;
  // Set before offer is called. offer drops the handler when the waiting kind differs from the new
  // one, so with an old value here it would throw away the handler just stored.
  waitingIsTest_ = test;
  installNow_ = std::move(installNow);
  setDownloaded(true);
  recordRelease(item);
  offer(offerOf(item, true, item.critical), test);
  return true;
}

void Updates::aborted(const UpdateError& error) {
  // Finding nothing and the app's own refusals are ordinary ends of a check. Other errors are kept
  // as the problem, and observers hear of one only when its text changes.
  if (error.code == noUpdateFoundCode || error.domain == errorDomain()) return;
  Log::error("updates", "aborted", {{"code", error.code}, {"error", error.description}});
  if (problem_ != error.description) {
    problem_ = error.description;
    changed();
  }
  // An install that failed must not leave the badge on installing; the waiting offer comes back.
  endInstalling();
}

void Updates::willShow(const UpdateItem& item, bool byUpdater) {
  UpdateOffer made = offerOf(item, static_cast<bool>(installNow_), item.critical);
  recordRelease(item);
  // When the updater shows the update itself, the release is recorded but the badge gets no offer
  // from here.
  if (!byUpdater) offer(std::move(made), item.channel == testChannel);
}

void Updates::runWillEnd() {
  // An offer outlasts the updater's run only while its install handler is held.
  if (!installNow_) clearWaiting();
}

// --- play and holds

void Updates::notePlay() {
  const bool now_ = playing();
  // Only the step from no play to play sets the time, so repeated calls during one game don't move
  // it.
  if (now_ && !wasPlaying_) playStarted_ = now();
  wasPlaying_ = now_;
}

void Updates::playChanged() {
  if (in_.feedPlayChanged) in_.feedPlayChanged();
  followPlay();
}

void Updates::followPlay() {
  notePlay();
  if (!playing()) {
    // An install put off by play comes first and ends the call; a held check keeps its flag for
    // the next one. The flag is cleared even when the handler has gone, so an old request can't
    // start a later install.
    if (std::exchange(installAfterPlay_, false) && installNow_) return installUpdate();
    showWaiting();
    if (checkAfterPlay_) {
      checkAfterPlay_ = false;
      runHeldCheck();
    }
    return;
  }
  // Only the badge goes out during play. waiting_ stays, and showWaiting lights it again
  // afterwards.
  if (badge_.offer()) setBadge(UpdateBadge::none());
}

Updates::CheckHold Updates::scheduledCheckHold() const {
  if (playing()) return {CheckHold::Kind::play, std::nullopt};
  const std::optional<Date> last = in_.choices->lastScheduledCheck();
  const Date moment = now();
  // Without a recent check nothing but play holds a new one. The absolute value also treats a
  // stored time far in the future, as after the clock was set back, as not recent.
  if (!last || std::fabs(moment.secondsSince(*last)) > recentCheckWindow) return {};
  std::optional<Date> latest;
  // The later of the two ends counts. If both graces were 60, a launch at 0 and play begun at 500
  // would give 60 and 560, and the check would wait until 560.
  for (const std::optional<Date>& end :
       {launched_ ? std::optional(launched_->adding(launchGrace)) : std::nullopt,
        playStarted_ ? std::optional(playStarted_->adding(playGrace)) : std::nullopt}) {
    if (end && (!latest || end->secondsSince(*latest) > 0)) latest = end;
  }
  if (!latest || moment.secondsSince(*latest) >= 0) return {};
  return {CheckHold::Kind::until, latest};
}

bool Updates::holdScheduledCheck() {
  // More than a question: play sets a flag that followPlay reads, and a time hold starts a timer.
  // A true result means the check has been remembered.
  const CheckHold hold = scheduledCheckHold();
  switch (hold.kind) {
    case CheckHold::Kind::none:
      return false;
    case CheckHold::Kind::play:
      checkAfterPlay_ = true;
      return true;
    case CheckHold::Kind::until:
      holdCheck(*hold.until);
      return true;
  }
  return false;
}

void Updates::holdCheck(Date until) {
  // The old timer is stopped before a new source replaces it, so at most one held check is
  // pending.
  if (heldCheck_) heldCheck_->request_stop();
  heldCheck_.emplace();
  heldCheckDate_ = until;
  after(until.secondsSince(now()), heldCheck_->get_token(),
        [](Updates& self) { self.runHeldCheck(); });
}

void Updates::runHeldCheck() {
  heldCheckDate_.reset();
  // Asked again because a game may have started during the wait; the check is then put off once
  // more. The player's setting is read again below for the same reason.
  if (holdScheduledCheck()) return;
  if (isRunning_ && in_.framework->automaticallyChecks()) in_.framework->checkInBackground();
}

// --- the waiting offer and the badge

void Updates::offer(UpdateOffer made, bool isTest) {
  if (isTest && channels_.empty()) return;
  // The handler belongs to an offer of the other kind, normal or test, and can't install this one.
  // The new offer therefore no longer counts as downloaded.
  if (waitingIsTest_ != isTest && installNow_) {
    installNow_ = nullptr;
    setDownloaded(false);
    made.downloaded = false;
  }
  waiting_ = std::move(made);
  waitingIsTest_ = isTest;
  // A new offer shows that updating works again, so the old problem goes.
  if (problem_) {
    problem_.reset();
    changed();
  }
  showWaiting();
}

void Updates::clearWaiting() {
  waiting_.reset();
  // While a handler is held, the flag still tells whether that handler is for a test version, so
  // it stays.
  if (!installNow_) waitingIsTest_ = false;
  if (relight_) relight_->request_stop();
  relight_.reset();
  relightDate_.reset();
  // A badge without an offer, such as one for a skipped version, is left as it is.
  if (badge_.offer()) setBadge(UpdateBadge::none());
}

void Updates::showWaiting() {
  // waiting_ survives these early returns, so the call can be repeated when play or an install
  // ends.
  if (!waiting_ || playing() || badge_.kind == UpdateBadge::Kind::installing) return;
  const auto quiet = in_.choices->quiet(waiting_->version, waiting_->critical, now());
  if (!quiet) {
    if (relight_) relight_->request_stop();
    relight_.reset();
    relightDate_.reset();
    setBadge(UpdateBadge::ready(*waiting_));
  } else if (quiet->kind == UpdateChoices::Quiet::Kind::skipped) {
    setBadge(UpdateBadge::skipped(waiting_->version));
  } else {
    setBadge(UpdateBadge::later(*waiting_));
    // quiet gives the later kind only with an end, so the dereference holds.
    scheduleRelight(*quiet->until);
  }
}

void Updates::scheduleRelight(Date at) {
  if (relight_) relight_->request_stop();
  relight_.emplace();
  relightDate_ = at;
  // At the end, quiet finds the time reached and the badge turns ready. Should the timer fire a
  // little early, showWaiting sees the quiet still on and sets a new one.
  after(at.secondsSince(now()), relight_->get_token(), [](Updates& self) {
    self.relightDate_.reset();
    self.showWaiting();
  });
}

void Updates::remindLater() {
  // Copied out first, because setBadge replaces the badge the offer may come from.
  std::optional<UpdateOffer> chosen = waiting_ ? waiting_ : badge_.offer();
  if (!chosen) return;
  const Date until = in_.choices->later(chosen->version, now());
  if (badge_.offer()) setBadge(UpdateBadge::later(*chosen));
  // Set even when the badge shows no offer, as during play. If a game is on when it fires,
  // showWaiting does nothing and followPlay lights the badge later.
  scheduleRelight(until);
}

void Updates::skipUpdate() {
  std::optional<UpdateOffer> chosen = waiting_ ? waiting_ : badge_.offer();
  if (!chosen || !chosen->canSkip()) return;
  // Unlike playerChose, this keeps the waiting offer and the handler. The stored skip makes
  // showWaiting give the skipped badge from now on.
  in_.choices->skip(chosen->version);
  if (relight_) relight_->request_stop();
  relight_.reset();
  relightDate_.reset();
  if (badge_.kind != UpdateBadge::Kind::installing) setBadge(UpdateBadge::skipped(chosen->version));
}

void Updates::installUpdate() {
  if (!isRunning_) return;
  // Nothing of the app is swapped while a game plays: the install waits for play to end.
  if (installNow_ && playing()) {
    installAfterPlay_ = true;
    return;
  }
  if (installNow_) {
    // Set before the handler runs, so showWaiting leaves the badge alone meanwhile. If the app is
    // still running after installingFor, endInstalling brings the offer back.
    setBadge(UpdateBadge::installing());
    // A copy: the handler may end up replacing what this object holds.
    std::function<void()> install = installNow_;
    install();
    // Held weakly: the main queue that keeps this wait is one this controller holds.
    after(installingFor, {}, [](Updates& self) { self.endInstalling(); });
    return;
  }
  // With no handler held there is nothing to install yet, so the updater is asked to check
  // instead.
  in_.main->post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->in_.framework->checkForUpdates();
  });
}

void Updates::endInstalling() {
  // The timer may fire after an abort has already ended the install; any other badge is then left
  // alone.
  if (badge_.kind != UpdateBadge::Kind::installing) return;
  // Cleared first, because showWaiting does nothing while the badge says installing.
  setBadge(UpdateBadge::none());
  showWaiting();
}

}  // namespace ombrel
