/*
 * Reads the app item from a signed index, unpacks the archive it names into a staging folder and
 * exchanges that folder with the install prefix. A check goes through check, found and stage; the
 * staged copy then waits in two closures, one for the delegate and one for quitting, which both
 * lead to install and swapIn. Slow steps go through spawn and post their outcome to the main
 * queue, where the delegate is told. Queued closures hold the object weakly, so an outcome that
 * arrives after its end is dropped.
 */
#include "services/update_feed_framework.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "base/log.h"
#include "base/strict_json.h"
#include "engine/feed_failure.h"
#include "service/claims.h"
#include "service/compact_token.h"
#include "service/signed_token.h"
#include "model/app_location.h"
#include "services/update_choices.h"

namespace fs = std::filesystem;

namespace ombrel {

namespace {

using Members = StrictJSON::Object;

constexpr std::int64_t maxArchiveBytes = 4'000'000'000;

// Null stands both for a missing member and for one that isn't a string. The pointer leads into
// members and is good only while they live.
const std::string* text(const Members& members, std::string_view name) {
  const auto found = members.find(name);
  return found == members.end() ? nullptr : found->second.stringValue();
}

// Only one file name may follow app/, since the loop refuses a further slash:
// app/ombrel-1.4.tar.gz passes, app/new/ombrel.tar.gz doesn't.
bool isArchivePath(const std::string& path) {
  if (!path.starts_with("app/") || !path.ends_with(".tar.gz") || path.size() > 200) return false;
  for (char c : path.substr(4)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  // The loop lets single dots through, so app/a..b.tar.gz is caught here.
  return path.find("..") == std::string::npos;
}

}  // namespace

std::optional<AppUpdateOffer> AppFeedItem::read(std::string_view indexText, const KeyRing& ring) {
  const std::optional<Verified<Fields>> verified =
      SignedToken::verify(indexText, SignedMessage::feedindex, ring);
  if (!verified) return std::nullopt;
  const auto app = verified->claims.members.find("app");
  if (app == verified->claims.members.end()) return std::nullopt;
  const Members* item = app->second.objectValue();
  if (!item) return std::nullopt;
  const std::string* version = text(*item, "version");
  const std::string* path = text(*item, "path");
  const std::string* digest = text(*item, "sha256");
  const std::optional<std::int64_t> size = Claims::integer("size", 1, maxArchiveBytes, *item);
  const std::optional<std::int64_t> released = Claims::time("releasedAt", *item);
  // The version is later compared by isNewer and becomes part of a folder name, so one that
  // doesn't split into parts is refused here. A SHA-256 digest is 32 bytes, hence 64 hex digits.
  if (!version || !AppLocation::versionParts(*version) || !path || !isArchivePath(*path) ||
      !digest || !Claims::isLowerHexDigest(*digest) || digest->size() != 64 || !size ||
      !released) {
    return std::nullopt;
  }
  AppUpdateOffer offer;
  offer.item.version = *version;
  offer.item.date = Date::fromUnixSeconds(static_cast<double>(*released));
  // A missing flag leaves the default false, but one that isn't a boolean refuses the whole item.
  if (const auto critical = item->find("critical"); critical != item->end()) {
    const std::optional<bool> flag = critical->second.boolValue();
    if (!flag) return std::nullopt;
    offer.item.critical = *flag;
  }
  for (const auto& [name, into] : {std::pair{"channel", &offer.item.channel},
                                   std::pair{"notes", &offer.item.description},
                                   std::pair{"notesFormat", &offer.item.format}}) {
    if (!item->contains(name)) continue;
    const std::string* value = text(*item, name);
    // Control characters, line breaks among them, are let through in the notes alone. Since name
    // is a char pointer, != without the string_view would compare addresses.
    if (!value || (Claims::containsControlCharacter(*value) && std::string_view(name) != "notes")) {
      return std::nullopt;
    }
    *into = *value;
  }
  offer.archive.path = *path;
  offer.archive.sha256 = *digest;
  offer.archive.size = *size;
  offer.archive.releasedAt = *released;
  offer.archive.version = *version;
  offer.archive.kind = "app";
  return offer;
}

FeedUpdateFramework::FeedUpdateFramework(Inputs inputs) : in_(std::move(inputs)) {}

bool FeedUpdateFramework::managedBySystem(const fs::path& prefix) {
  return AppLocation::managedBySystem(prefix);
}

// The prefix /opt/ombrel and version 1.4 give /opt/.ombrel.incoming-1.4. A sibling folder normally
// lies on the prefix's own file system, which the exchange in swapIn needs.
fs::path FeedUpdateFramework::stagingFolder(const fs::path& prefix, const std::string& version) {
  const fs::path normal = prefix.lexically_normal();
  fs::path name = normal.filename().empty() ? normal.parent_path().filename() : normal.filename();
  return normal.parent_path() / ("." + name.string() + ".incoming-" + version);
}

bool FeedUpdateFramework::configured() const {
  return in_.feedConfigured && in_.latest && in_.download && in_.unpack && in_.spawn && in_.main;
}

void FeedUpdateFramework::start(std::weak_ptr<UpdateFrameworkDelegate> delegate) {
  if (!configured()) throw std::runtime_error("The app updater has no feed to read.");
  delegate_ = std::move(delegate);
}

std::optional<std::string> FeedUpdateFramework::feedAddress() const { return std::nullopt; }

bool FeedUpdateFramework::automaticallyChecks() const { return checksAutomatically_; }
void FeedUpdateFramework::setAutomaticallyChecks(bool on) { checksAutomatically_ = on; }
bool FeedUpdateFramework::automaticallyDownloads() const { return downloadsAutomatically_; }
void FeedUpdateFramework::setAutomaticallyDownloads(bool on) { downloadsAutomatically_ = on; }

void FeedUpdateFramework::observeCanCheck(std::function<void(bool)> observer) {
  canCheck_ = std::move(observer);
  if (canCheck_) canCheck_(!checking_);
}

void FeedUpdateFramework::setChecking(bool checking) {
  if (checking_ == checking) return;
  checking_ = checking;
  if (canCheck_) canCheck_(!checking_);
}

// The flag is cleared even when the delegate is gone; left set, it would turn away every later
// check.
void FeedUpdateFramework::fail(int code, const std::string& sentence) {
  setChecking(false);
  if (auto delegate = delegate_.lock()) {
    delegate->aborted({errorDomain, code, sentence});
    delegate->runWillEnd();
  }
}

void FeedUpdateFramework::check(UpdateCheckKind kind) {
  auto delegate = delegate_.lock();
  if (!delegate || checking_) return;
  // The delegate is asked before the flag is set, so a refusal has nothing to undo.
  if (std::optional<UpdateError> no = delegate->mayCheck(kind)) {
    delegate->aborted(*no);
    return;
  }
  setChecking(true);
  in_.spawn([weak = weak_from_this(), kind](std::stop_token) {
    auto self = weak.lock();
    if (!self) return;
    std::optional<AppUpdateOffer> offer = self->in_.latest();
    self->in_.main->post([weak, kind, offer = std::move(offer)]() mutable {
      auto held = weak.lock();
      if (!held) return;
      // An index without a usable item ends like an offer of the same or an older version: no
      // update found.
      if (!offer || !AppLocation::isNewer(offer->item.version, held->installedVersion())) {
        held->setChecking(false);
        if (auto told = held->delegate_.lock()) {
          told->aborted({errorDomain, noUpdateFoundCode, "No newer version was found."});
          told->cycleFinished();
        }
        return;
      }
      held->found(kind, std::move(*offer));
    });
  });
}

void FeedUpdateFramework::found(UpdateCheckKind kind, AppUpdateOffer offer) {
  auto delegate = delegate_.lock();
  if (!delegate) return setChecking(false);
  if (std::optional<UpdateError> no = delegate->shouldProceed(offer.item, kind)) {
    setChecking(false);
    delegate->aborted(*no);
    return;
  }
  if (managedBySystem(in_.prefix)) {
    Log::info("updates", "managed", {{"prefix", in_.prefix}, {"version", offer.item.version}});
    if (kind == UpdateCheckKind::userStarted) return fail(managedCode, managedSentence);
    return setChecking(false);
  }
  // The swap renames the whole prefix: one shared with other programs is never swapped.
  if (!AppLocation::ownsPrefix(in_.prefix)) {
    Log::info("updates", "shared-prefix", {{"prefix", in_.prefix}, {"version", offer.item.version}});
    if (kind == UpdateCheckKind::userStarted) return fail(sharedCode, sharedSentence);
    return setChecking(false);
  }
  delegate->willShow(offer.item, false);
  // On this path checking_ stays set until staging has ended. Other checks stop at the
  // announcement and download nothing.
  if (kind == UpdateCheckKind::userStarted || downloadsAutomatically_) return stage(std::move(offer));
  setChecking(false);
  delegate->cycleFinished();
}

void FeedUpdateFramework::stage(AppUpdateOffer offer) {
  in_.spawn([weak = weak_from_this(), offer = std::move(offer)](std::stop_token stop) {
    auto self = weak.lock();
    if (!self) return;
    const fs::path into = stagingFolder(self->in_.prefix, offer.item.version);
    int code = 0;
    try {
      std::error_code ignored;
      // Files left by an earlier try at this version have to go first, as unpack expects an empty
      // folder.
      fs::remove_all(into, ignored);  // by-path: the app's own install
      fs::create_directories(into);  // by-path: the app's own install
      const fs::path archive = self->in_.download(offer.archive, stop);
      const bool unpacked = self->in_.unpack(archive, into, stop);
      fs::remove(archive, ignored);  // by-path: the app's own install
      // The staged copy must be a whole app: its program a regular file where it belongs.
      if (!unpacked || !FeedUpdateFramework::isWholeApp(into)) {
        code = refusedCode;
      }
    } catch (const FeedFailureError& error) {
      code = error.failure() == FeedFailure::mismatch ? refusedCode : failedCode;
    } catch (const std::exception&) {
      code = failedCode;
    }
    if (code != 0) {
      std::error_code ignored;
      fs::remove_all(into, ignored);  // by-path: the app's own install
    }
    self->in_.main->post([weak, offer, into, code] {
      auto held = weak.lock();
      if (!held) return;
      if (code != 0) {
        Log::error("updates", "staging.failed",
                   {{"version", offer.item.version}, {"code", static_cast<std::int64_t>(code)}});
        return held->fail(code, code == refusedCode ? refusedSentence : failedSentence);
      }
      Log::info("updates", "staged", {{"version", offer.item.version}, {"folder", into}});
      held->setChecking(false);
      auto delegate = held->delegate_.lock();
      if (!delegate) return;
      const fs::path prefix = held->in_.prefix;
      // Runs once, whether the player installs or the app quits first.
      auto ran = std::make_shared<bool>(false);
      // This closure installs in line at quit; the one given to the delegate installs off the main
      // thread. They share ran, so the first to run turns the other into a no-op. A second swap
      // would look for a staged folder that the first has already moved away.
      auto install = std::make_shared<std::function<void()>>();
      *install = [weak, into, version = offer.item.version, ran] {
        if (std::exchange(*ran, true)) return;
        if (auto still = weak.lock()) still->install(into, version, false);
      };
      // Stored before the delegate is told: should it install at once, install clears pending_,
      // and storing it afterwards would leave a spent closure there.
      held->pending_ = install;
      delegate->installOnQuit(offer.item, [weak, into, version = offer.item.version, ran] {
        if (std::exchange(*ran, true)) return;
        if (auto still = weak.lock()) still->install(into, version, true);
      });
      delegate->cycleFinished();
    });
  });
}

bool FeedUpdateFramework::isWholeApp(const fs::path& staged) {
  // Neither bin nor the program may lead elsewhere: a linked bin, or a program with a second
  // name outside the copy, would have the swap install what the archive never held.
  struct stat bin {};
  struct stat program {};
  // Unlike stat, lstat describes a link itself, so a symbolic link named bin fails S_ISDIR even
  // when it leads to a folder.
  if (::lstat((staged / "bin").c_str(), &bin) != 0 || !S_ISDIR(bin.st_mode)) return false;
  if (::lstat((staged / "bin" / "ombrel").c_str(), &program) != 0) return false;
  return S_ISREG(program.st_mode) && program.st_nlink == 1;
}

// Once 1.4 has been swapped in under a running 1.3, offers are measured against 1.4, so the same
// version isn't found again.
std::string FeedUpdateFramework::installedVersion() const {
  return installed_.value_or(in_.runningVersion);
}

void FeedUpdateFramework::install(const fs::path& staged, const std::string& version, bool now) {
  pending_.reset();
  const fs::path prefix = in_.prefix;
  if (!now) {
    // The app is quitting: in line, nothing runs after it.
    try {
      swapIn(staged, prefix);
      installed_ = version;
      Log::info("updates", "installed", {{"version", version}});
    } catch (const std::exception& error) {
      Log::error("updates", "install.failed", {{"error", std::string(error.what())}});
    }
    return;
  }
  // The paths are captured by value and swapIn is static, so the swap goes through even if this
  // object ends meanwhile; only the relaunch and the report need it.
  in_.spawn([weak = weak_from_this(), staged, prefix, version](std::stop_token) {
    std::optional<std::string> failure;
    try {
      swapIn(staged, prefix);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    auto self = weak.lock();
    if (!self) return;
    // The relaunch checks the new copy (it must answer) before the app quits, off the main
    // thread as well.
    if (!failure && self->in_.relaunch) self->in_.relaunch(prefix);
    self->in_.main->post([weak, version, failure] {
      auto held = weak.lock();
      if (!held) return;
      if (failure) {
        Log::error("updates", "install.failed", {{"error", *failure}});
        return held->fail(failedCode, failedSentence);
      }
      held->installed_ = version;
      Log::info("updates", "installed", {{"version", version}});
    });
  });
}

void FeedUpdateFramework::installAtQuit() {
  // Moving pending_ into a local keeps the closure alive while it runs, because install resets
  // pending_ in the middle of the call. It also leaves pending_ null, so a second call does
  // nothing.
  if (std::shared_ptr<std::function<void()>> install = std::move(pending_)) (*install)();
}

namespace {

// RENAME_EXCHANGE swaps two existing paths atomically, and both must be on one file system. A file
// system that doesn't support the flag gives an error here, and swapIn then throws with nothing
// moved.
int exchangeWithRenameat2(const fs::path& a, const fs::path& b) {
  // by-path: the app's own install
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) return errno;
  return 0;
}

}  // namespace

int (*FeedUpdateFramework::exchangeFolders)(const fs::path&, const fs::path&) =
    exchangeWithRenameat2;

// With the prefix /opt/ombrel, the exchange leaves the old copy under the staging name, and the
// rename then makes it /opt/.ombrel.previous. Only a failed exchange throws a file-system error:
// after it the new version is in place, so trouble with the old copy must not report the install
// as failed.
void FeedUpdateFramework::swapIn(const fs::path& staged, const fs::path& prefix) {
  const fs::path normal = prefix.lexically_normal();
  const fs::path previous = normal.parent_path() / ("." + normal.filename().string() + ".previous");
  // One step: the new copy takes the prefix's place and the running one the staged folder's.
  if (const int error = exchangeFolders(staged, normal); error != 0) {
    throw fs::filesystem_error("The update could not be put in place", staged, normal,
                               std::error_code(error, std::generic_category()));
  }
  // The older copy leaves the staging place; the one kept from before goes.
  std::error_code ignored;
  // A folder can't be renamed onto one that still has files in it, so the earlier copy goes first.
  fs::remove_all(previous, ignored);  // by-path: the app's own install
  fs::rename(staged, previous, ignored);  // by-path: the app's own install
  // Each call overwrites ignored, so this tests the rename alone. An old copy that couldn't be
  // kept is removed rather than left under the staging name.
  if (ignored) fs::remove_all(staged, ignored);  // by-path: the app's own install
}

}  // namespace ombrel
