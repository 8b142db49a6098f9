// The app updater as the update controller sees it: what it asks the controller before and
// during a check, what it reports, and what the controller may ask of it. The live form reads
// the signed feed's app item; tests script a fake.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/date.h"

namespace ombrel {

// An update as the updater presents it.
struct UpdateItem {
  // The version text shown to people.
  std::string version;
  // The release notes, and the name of their format ("html", "markdown", ...).
  std::optional<std::string> description;
  std::optional<std::string> format;
  std::optional<Date> date;
  bool critical = false;
  // None: the default channel.
  std::optional<std::string> channel;
  bool operator==(const UpdateItem&) const = default;
};

enum class UpdateCheckKind {
  userStarted,
  // The updater's own background check; the only kind the controller may hold back.
  scheduled,
  // A look whether an update exists, showing nothing.
  probe,
};

// A refusal or failure. The controller's own refusals carry its domain; the updater's have
// its own.
struct UpdateError {
  std::string domain;
  int code = 0;
  std::string description;
  bool operator==(const UpdateError&) const = default;
};

// The updater's error code for a check that found no update.
inline constexpr int noUpdateFoundCode = 1001;

// What the player chose in the updater's own window.
enum class UpdateChoice { skip, install, dismiss };

class UpdateFrameworkDelegate {
 public:
  virtual ~UpdateFrameworkDelegate() = default;
  // The channels it may offer besides its default one.
  virtual std::set<std::string> allowedChannels() const = 0;
  // None: the check may run.
  virtual std::optional<UpdateError> mayCheck(UpdateCheckKind kind) = 0;
  // None: the update may go ahead.
  virtual std::optional<UpdateError> shouldProceed(const UpdateItem& item, UpdateCheckKind kind) = 0;
  virtual void playerChose(const UpdateItem& item, UpdateChoice choice) = 0;
  // The update was downloaded and will install at quit; `installNow` installs it at once.
  // True: the app takes charge of the install.
  virtual bool installOnQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
  virtual void cycleFinished() = 0;
  virtual void aborted(const UpdateError& error) = 0;
  // Whether the app itself reminds the player of updates scheduled checks find.
  virtual bool remindsOfScheduledUpdates() const = 0;
  // Whether the updater shows a scheduled update in its own window.
  virtual bool updaterShowsScheduledUpdate(const UpdateItem& item, bool immediateFocus) const = 0;
  virtual void willShow(const UpdateItem& item, bool byUpdater) = 0;
  virtual void gaveAttention(const UpdateItem& item) = 0;
  virtual void runWillEnd() = 0;
};

class UpdateFramework {
 public:
  virtual ~UpdateFramework() = default;
  // Whether the build names a feed address and a key to check updates with.
  virtual bool configured() const = 0;
  // Starts the updater with the delegate (held weakly). Throws when it can't start.
  virtual void start(std::weak_ptr<UpdateFrameworkDelegate> delegate) = 0;
  virtual void checkForUpdates() = 0;
  virtual void checkInBackground() = 0;
  // Starts the update cycle again after a short delay, so that the next scheduled check asks
  // for the channels again.
  virtual void resetUpdateCycleAfterDelay() = 0;
  virtual std::optional<std::string> feedAddress() const = 0;
  virtual bool automaticallyChecks() const = 0;
  virtual void setAutomaticallyChecks(bool on) = 0;
  virtual bool automaticallyDownloads() const = 0;
  virtual void setAutomaticallyDownloads(bool on) = 0;
  virtual bool allowsAutomaticUpdates() const = 0;
  // Tells `observer` on the main thread the flag that a check may start now: the current
  // value at once, then every new one.
  virtual void observeCanCheck(std::function<void(bool)> observer) = 0;
};

}  // namespace ombrel
