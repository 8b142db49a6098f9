/*
 * Lets an address through by its scheme and gets one yes or no for whether it opened.
 * openURLAndWait refuses first, then asks the replacement opener if one is set, and otherwise
 * folds the answer of DesktopOpener into a bool. desktopOpener and through return functions to
 * keep and call later: the first leads straight to openURLAndWait, the second to the model.
 */
#include "app/workspace.h"

#include <QString>
#include <QUrl>
#include <mutex>

#include "base/log.h"
#include "model/app_model.h"
#include "platform/desktop_opener.h"

namespace ombrel::Workspace {

namespace {

// Guards the test's recorder, which the model's workers read.
std::mutex openerLock;
std::function<bool(const std::string&)>& opener() {
  static std::function<bool(const std::string&)> current;
  return current;
}

// Returns a copy, so the recorder runs after the lock is released and may itself call setOpener
// without locking the mutex twice.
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
                    Clock* clock) {
  if (!isOpenable(url)) {
    Log::info("app", "open-url.refused");
    return false;
  }
  if (const auto recorder = currentOpener()) return recorder(url);
  const DesktopOpener::Answer answer = DesktopOpener::open(url, within, stop, clock);
  switch (answer.kind) {
    case DesktopOpener::Answer::Kind::opened:
      return true;
    case DesktopOpener::Answer::Kind::handlerRunning:
      // xdg-open runs the program that took the address itself, and waits on it.
      Log::info("app", "open-url.handler-running");
      return true;
    case DesktopOpener::Answer::Kind::stillRunning:
      // Nothing is known to have opened: the player is told where the address is instead.
      Log::info("app", "open-url.no-answer");
      return false;
    case DesktopOpener::Answer::Kind::failed:
      Log::info(
          "app", "open-url.failed",
          {{"status", static_cast<std::int64_t>(answer.status ? answer.status->rawValue() : -1)}});
      return false;
    case DesktopOpener::Answer::Kind::missing:
      Log::info("app", "open-url.no-opener");
      return false;
  }
  return false;
}

std::function<bool(const std::string& url)> desktopOpener(Clock* clock) {
  // The clock is captured as a bare pointer and must outlive the returned function. The empty stop
  // token never requests a stop.
  return [clock](const std::string& url) {
    return openURLAndWait(url, DesktopOpener::patience, {}, clock);
  };
}

std::function<void(const std::string& url)> through(const std::shared_ptr<AppModel>& model) {
  // Holding the model weakly keeps a view's stored function from prolonging its life; the lock
  // keeps it alive during the call.
  return [weak = std::weak_ptr<AppModel>(model)](const std::string& url) {
    if (const std::shared_ptr<AppModel> held = weak.lock()) held->openAddress(url);
  };
}

void setOpener(std::function<bool(const std::string& url)> replacement) {
  std::scoped_lock guard(openerLock);
  opener() = std::move(replacement);
}

}  // namespace ombrel::Workspace
