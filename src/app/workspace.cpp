#include "app/workspace.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "platform/process.h"

namespace ombrel::Workspace {

namespace {

std::function<bool(const std::string&)>& opener() {
  static std::function<bool(const std::string&)> current;
  return current;
}

}  // namespace

bool isOpenable(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QStringLiteral("https")) return !parsed.host().isEmpty();
  return scheme == QStringLiteral("mailto");
}

bool openURL(const std::string& url) {
  if (!isOpenable(url)) {
    Log::info("app", "open-url.refused");
    return false;
  }
  if (opener()) return opener()(url);
  // Started on its own, so the browser outlives nothing of the app's.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
}

bool openURLAndWait(const std::string& url, std::chrono::milliseconds patience,
                    std::stop_token stop) {
  if (!isOpenable(url)) {
    Log::info("app", "open-url.refused");
    return false;
  }
  if (opener()) return opener()(url);
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (program.isEmpty()) {
    Log::info("app", "open-url.no-opener");
    return false;
  }
  try {
    // Independent: the program it starts for the address outlives this wait and the app.
    Process opening = Process::start({.executable = program.toStdString(), .arguments = {url}});
    const auto until = std::chrono::steady_clock::now() + patience;
    // The opener gives no other sign than its end; it is looked at a few times a second.
    while (opening.isRunning()) {
      if (stop.stop_requested() || std::chrono::steady_clock::now() >= until) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

void setOpener(std::function<bool(const std::string& url)> replacement) {
  opener() = std::move(replacement);
}

}  // namespace ombrel::Workspace
