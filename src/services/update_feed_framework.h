// The app's updater on this desktop. The signed feed's index may carry an "app" item: the
// newest app version with the path, SHA-256 and size of its archive. A check reads the item
// from the stored, verified index; an update found is downloaded, checked against the item as
// an engine archive is (size and digest while it streams, then an unpack that refuses members
// outside its folder) and unpacked beside the install prefix. Nothing of it runs before the
// swap, which happens only when the player installs. A copy under /usr belongs to the system's
// package manager: it is told so and nothing is installed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/main_queue.h"
#include "engine/feed_item.h"
#include "service/key_ring.h"
#include "services/update_framework.h"

namespace ombrel {

struct AppUpdateOffer {
  UpdateItem item;
  // The archive as the signed index names it.
  FeedItem archive;
  bool operator==(const AppUpdateOffer&) const = default;
};

namespace AppFeedItem {
// The "app" member of a signed index text that verifies with the ring: "version" (one to four
// digit runs), "path" under "app/" ending in ".tar.gz", "sha256", "size", "releasedAt", and
// optionally "critical", "channel", "notes" with "notesFormat". None when any of it is wrong.
std::optional<AppUpdateOffer> read(std::string_view indexText, const KeyRing& ring);
}  // namespace AppFeedItem

class FeedUpdateFramework final : public UpdateFramework,
                                  public std::enable_shared_from_this<FeedUpdateFramework> {
 public:
  // The updater's own error codes.
  enum Code { managedCode = 1, refusedCode = 2, failedCode = 3, sharedCode = 4 };
  static constexpr const char* errorDomain = "updater";
  // The sentences a failed run ends with: the string table's keys, looked up where shown.
  static constexpr const char* managedSentence =
      "This copy of Ombrel is managed by the system, so it is updated with the system's other "
      "software.";
  static constexpr const char* sharedSentence =
      "This copy of Ombrel shares its folder with other programs, so it can’t update itself. "
      "Install it into a folder of its own to get updates.";
  static constexpr const char* refusedSentence =
      "The downloaded update does not match the signed feed, so it was refused and nothing was "
      "changed.";
  static constexpr const char* failedSentence =
      "The update could not be downloaded or unpacked. Nothing was changed; try again later.";

  struct Inputs {
    std::shared_ptr<MainQueue> main;
    // The feed's app item now; asked off the main thread.
    std::function<std::optional<AppUpdateOffer>()> latest;
    // Downloads the archive and hands it over only once its size and digest match the item;
    // throws FeedFailureError mismatch otherwise.
    std::function<std::filesystem::path(const FeedItem&, std::stop_token)> download;
    // Unpacks the archive into an empty folder; false when it is refused or fails.
    std::function<bool(const std::filesystem::path& archive, const std::filesystem::path& into,
                       std::stop_token)>
        unpack;
    // Runs work off the main thread.
    std::function<void(std::function<void(std::stop_token)>)> spawn;
    // Where the app is installed (`<prefix>/bin`, `<prefix>/share/ombrel`).
    std::filesystem::path prefix;
    std::string runningVersion;
    bool feedConfigured = true;
    // After Install Now swapped the new version in, off the main thread: asks for it to start
    // once the app has ended (a checked relaunch) and has the app quit. None: the new version
    // runs from the next start.
    std::function<void(const std::filesystem::path& prefix)> relaunch;
  };

  explicit FeedUpdateFramework(Inputs inputs);

  // Whether the prefix belongs to the system's package manager.
  static bool managedBySystem(const std::filesystem::path& prefix);
  // The folder beside the prefix that an update of that version unpacks into.
  static std::filesystem::path stagingFolder(const std::filesystem::path& prefix,
                                             const std::string& version);

  // Whether a staged copy is a whole app: bin a plain folder (no link) and bin/ombrel a
  // regular file with no second name.
  static bool isWholeApp(const std::filesystem::path& staged);

  bool configured() const override;
  void start(std::weak_ptr<UpdateFrameworkDelegate> delegate) override;
  void checkForUpdates() override { check(UpdateCheckKind::userStarted); }
  void checkInBackground() override { check(UpdateCheckKind::scheduled); }
  // Every check asks for the channels again, so there is no cycle to restart.
  void resetUpdateCycleAfterDelay() override {}
  std::optional<std::string> feedAddress() const override;
  bool automaticallyChecks() const override;
  void setAutomaticallyChecks(bool on) override;
  bool automaticallyDownloads() const override;
  void setAutomaticallyDownloads(bool on) override;
  bool allowsAutomaticUpdates() const override { return !managedBySystem(in_.prefix); }
  void observeCanCheck(std::function<void(bool)> observer) override;

  // The staged update the player didn't install earlier goes in as the app quits.
  void installAtQuit();

  // Puts a staged update in place of the running prefix in one step (the two folders swap
  // places, so no moment leaves nothing at the prefix), then keeps the old copy beside it as
  // ".<name>.previous" in place of the one before. Throws on a file-system failure, leaving the
  // running prefix where it was.
  static void swapIn(const std::filesystem::path& staged, const std::filesystem::path& prefix);
  // The exchange itself; tests make it fail. Returns 0 or the errno.
  static int (*exchangeFolders)(const std::filesystem::path& a, const std::filesystem::path& b);

 private:
  void check(UpdateCheckKind kind);
  void found(UpdateCheckKind kind, AppUpdateOffer offer);
  void stage(AppUpdateOffer offer);
  void setChecking(bool checking);
  void fail(int code, const std::string& sentence);
  // Runs the swap of a staged update: off the main thread with the relaunch after it for
  // Install Now, in line as the app quits.
  void install(const std::filesystem::path& staged, const std::string& version, bool now);
  // The version the offers are measured against: the running one, or the one installed in this
  // run.
  std::string installedVersion() const;

  Inputs in_;
  std::weak_ptr<UpdateFrameworkDelegate> delegate_;
  bool checking_ = false;
  bool checksAutomatically_ = true;
  bool downloadsAutomatically_ = false;
  std::function<void(bool)> canCheck_;
  // The staged update's install, until it has run.
  std::shared_ptr<std::function<void()>> pending_;
  // A version swapped in during this run; never offered again.
  std::optional<std::string> installed_;
};

}  // namespace ombrel
