#include "app/game_link.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <iterator>

#include "base/log.h"
#include "base/paths.h"
#include "model/app_model.h"
#include "model/view/view_state.h"
#include "platform/own_file.h"

namespace ombrel {

namespace {

bool isControlOrSpace(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::optional<std::string> GameLink::validGameID(const std::string& id) {
  if (id.empty() || id.size() > 256) return std::nullopt;
  const QString text = QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
  // Bytes that are no UTF-8 come back as replacement characters and change the length.
  if (text.toUtf8().toStdString() != id) return std::nullopt;
  for (char32_t c : text.toUcs4())
    if (isControlOrSpace(c)) return std::nullopt;
  return id;
}

std::optional<std::string> GameLink::validKey(const std::string& key) {
  if (key.size() != 64) return std::nullopt;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return key;
}

bool GameLink::keysMatch(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b || a->empty() || a->size() != b->size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a->size(); ++i)
    difference |= static_cast<unsigned char>((*a)[i] ^ (*b)[i]);
  return difference == 0;
}

std::filesystem::path GameLink::standardKeyFile() {
  return Paths::dataRoot() / "game-shortcuts.key";
}

std::optional<std::string> GameLink::readKey(const std::filesystem::path& file) {
  // Read on the main thread: a FIFO in the key's place must not hold it.
  std::error_code error;
  std::optional<std::string> read = OwnFile::readText(file, 256, error);
  if (!read) return std::nullopt;
  std::string bytes = std::move(*read);
  const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!bytes.empty() && space(bytes.back())) bytes.pop_back();
  std::size_t start = 0;
  while (start < bytes.size() && space(bytes[start])) ++start;
  return validKey(bytes.substr(start));
}

std::optional<GameLink> GameLink::parse(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (url.scheme().isEmpty() || url.scheme().toLower() != QStringLiteral("ombrel"))
    return std::nullopt;
  if (!url.isValid()) return std::nullopt;
  QString place = url.host().isEmpty() ? url.path() : url.host();
  place = place.toLower();
  while (place.startsWith('/')) place.remove(0, 1);
  while (place.endsWith('/')) place.chop(1);
  if (place != QStringLiteral("play")) return std::nullopt;

  const GameLink refused{};
  if (!url.userInfo().isEmpty() || url.port() != -1 || url.hasFragment()) return refused;
  if (!url.host().isEmpty() && !(url.path().isEmpty() || url.path() == QStringLiteral("/")))
    return refused;
  const QUrlQuery query(url);
  const auto items = query.queryItems(QUrl::FullyDecoded);
  if (items.size() != 2) return refused;
  const bool gameFirst = items[0].first == QStringLiteral("game") && items[1].first == "k";
  const bool keyFirst = items[0].first == QStringLiteral("k") && items[1].first == "game";
  if (!gameFirst && !keyFirst) return refused;
  const QString game = gameFirst ? items[0].second : items[1].second;
  const QString key = gameFirst ? items[1].second : items[0].second;
  return GameLink{validGameID(game.toStdString()), validKey(key.toStdString())};
}

GameLink::Route GameLink::route(const std::optional<std::string>& expectedKey,
                                const ViewState& view) const {
  if (!keysMatch(key, expectedKey)) return Front{};
  if (!gameID) return Front{};
  if (view.onboarding != OnboardingState::done) return Front{};
  const GameItem* row = view.game(*gameID);
  if (!row) return Front{};
  if (row->primary.kind == PrimaryAction::Kind::play ||
      row->primary.kind == PrimaryAction::Kind::showGame)
    return Press{*gameID, row->primary};
  return Page{*gameID};
}

GameLink::Route GameLink::follow(AppModel& model, const GameLink& link,
                                 const std::optional<std::string>& expectedKey) {
  const Route chosen = link.route(expectedKey, ViewState::build(model));
  if (const auto* page = std::get_if<Page>(&chosen)) {
    Log::info("model", "game-link.page", {{"game", page->gameID}});
    model.select(page->gameID);
  } else if (const auto* press = std::get_if<Press>(&chosen)) {
    Log::info("model", "game-link.press", {{"game", press->gameID}});
    model.select(press->gameID);
    model.perform(press->action, press->gameID);
  } else {
    const bool known = link.gameID && model.library->game(GameID{*link.gameID}) != nullptr;
    Log::info("model", "game-link.front", {{"known", known}});
  }
  model.ports().libraryWindow->show();
  return chosen;
}

bool GameLink::open(AppModel& model, const std::string& url, const std::filesystem::path& keyFile) {
  const std::optional<GameLink> link = parse(url);
  if (!link) return false;
  if (model.isDemo) return true;
  follow(model, *link, readKey(keyFile));
  return true;
}

}  // namespace ombrel
