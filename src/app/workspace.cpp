#include "app/workspace.h"

#include <QProcess>
#include <QString>
#include <QUrl>

#include "base/log.h"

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

void setOpener(std::function<bool(const std::string& url)> replacement) {
  opener() = std::move(replacement);
}

}  // namespace ombrel::Workspace
