#include "app/workspace.h"

#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <mutex>
#include <system_error>

#include "base/log.h"
#include "model/app_model.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace ombrel::Workspace {

namespace {

// Guards the test's recorder, which the model's workers read.
std::mutex openerLock;
std::function<bool(const std::string&)>& opener() {
  static std::function<bool(const std::string&)> current;
  return current;
}

std::function<bool(const std::string&)> currentOpener() {
  std::scoped_lock guard(openerLock);
  return opener();
}

}  // namespace

bool isOpenable(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QStringLiteral("https")) return !parsed.host().isEmpty();
  return scheme == QStringLiteral("mailto");
}

bool openURLAndWait(const std::string& url, std::chrono::milliseconds within, std::stop_token stop,
                    Clock* given) {
  if (!isOpenable(url)) {
    Log::info("app", "open-url.refused");
    return false;
  }
  if (const auto recorder = currentOpener()) return recorder(url);
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (program.isEmpty()) {
    Log::info("app", "open-url.no-opener");
    return false;
  }
  try {
    // Independent: the program it starts for the address outlives this wait and the app.
    Clock& clock = given ? *given : Clock::system();
    Process opening = Process::start({.executable = program.toStdString(), .arguments = {url}});
    const Clock::Duration until = clock.now() + within;
    // The opener gives no other sign than its end; it is looked at a few times a second.
    while (opening.isRunning()) {
      if (stop.stop_requested() || clock.now() >= until) return true;
      clock.sleep(std::chrono::milliseconds(20), stop);
    }
    const std::optional<ExitStatus> status = opening.exitStatus();
    if (status && *status == ExitStatus::exited(0)) return true;
    Log::info("app", "open-url.failed",
              {{"status", static_cast<std::int64_t>(status ? status->rawValue() : -1)}});
    return false;
  } catch (const std::system_error&) {
    Log::info("app", "open-url.no-opener");
    return false;
  }
}

std::function<bool(const std::string& url)> desktopOpener(Clock* clock) {
  return [clock](const std::string& url) { return openURLAndWait(url, patience, {}, clock); };
}

std::function<void(const std::string& url)> through(const std::shared_ptr<AppModel>& model) {
  return [weak = std::weak_ptr<AppModel>(model)](const std::string& url) {
    if (const std::shared_ptr<AppModel> held = weak.lock()) held->openAddress(url);
  };
}

void setOpener(std::function<bool(const std::string& url)> replacement) {
  std::scoped_lock guard(openerLock);
  opener() = std::move(replacement);
}

}  // namespace ombrel::Workspace
