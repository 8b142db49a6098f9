#include "app/game_link.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "base/log.h"
#include "base/main_queue.h"
#include "model/app_model.h"
#include "model/view/view_state.h"
#include "services/game_link_text.h"
#include "services/game_shortcut_key.h"

namespace ombrel {

std::optional<std::string> GameLink::validGameID(const std::string& id) {
  return GameLinkText::validGameID(id);
}

std::optional<std::string> GameLink::validKey(const std::string& key) {
  return GameShortcutKey::validKey(key);
}

bool GameLink::keysMatch(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return GameShortcutKey::matches(a, b);
}

std::filesystem::path GameLink::standardKeyFile() { return GameShortcutKey::standard().file; }

std::optional<std::string> GameLink::readKey(const std::filesystem::path& file) {
  return GameShortcutKey{file}.read();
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

  // From here on the URL counts as a play link, so a failure returns a link without fields instead
  // of nullopt. The caller then still takes the URL, and route answers Front.
  const GameLink refused{};
  if (!url.userInfo().isEmpty() || url.port() != -1 || url.hasFragment()) return refused;
  if (!url.host().isEmpty() && !(url.path().isEmpty() || url.path() == QStringLiteral("/")))
    return refused;
  const QUrlQuery query(url);
  const auto items = query.queryItems(QUrl::FullyDecoded);
  // Exactly two items, so an extra parameter is refused; "game=a&game=b" passes this count but
  // matches neither order below.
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
  // The key comes first: without a match, neither the id nor the view has a say in the result.
  if (!keysMatch(key, expectedKey)) return Front{};
  if (!gameID) return Front{};
  if (view.onboarding != OnboardingState::done) return Front{};
  const GameItem* row = view.game(*gameID);
  if (!row) return Front{};
  // Only these two kinds are pressed; a row with another primary action just gets its page shown.
  if (row->primary.kind == PrimaryAction::Kind::play ||
      row->primary.kind == PrimaryAction::Kind::showGame)
    return Press{*gameID, row->primary};
  return Page{*gameID};
}

GameLink::Route GameLink::follow(AppModel& model, const GameLink& link,
                                 const std::optional<std::string>& expectedKey) {
  // The view is built here, so a link that waited is judged by the library as it is now. The route
  // holds its own copies and outlives this temporary view.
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

GameLinkOpener::GameLinkOpener(Clock& clock, std::function<void()> opened)
    : clock_(clock), launched_(clock.now()), opened_(std::move(opened)) {}

// Stops the token that open passes along with each delayed link.
GameLinkOpener::~GameLinkOpener() { dropped_.request_stop(); }

bool GameLinkOpener::open(const std::shared_ptr<AppModel>& model, const std::string& url,
                          const std::filesystem::path& keyFile) {
  const std::optional<GameLink> link = GameLink::parse(url);
  if (!link) return false;
  if (!model || model->isDemo) return true;
  const std::optional<std::string> key = GameLink::readKey(keyFile);
  std::weak_ptr<AppModel> weak = model;
  // Captures copies and a weak model, not the opener itself, so a waiting link doesn't keep the
  // model alive.
  auto follow = [weak, link = *link, key, opened = opened_] {
    auto held = weak.lock();
    if (!held) return;
    const GameLink::Route route = GameLink::follow(*held, link, key);
    if (!std::holds_alternative<GameLink::Front>(route) && opened) opened();
  };
  // A link 1 s after launch waits 2 s more; at 3 s or later it is followed within this call.
  const Clock::Duration since = clock_.now() - launched_;
  if (since >= settle) {
    follow();
    return true;
  }
  model->setup().main->postAfter(settle - since, dropped_.get_token(), std::move(follow));
  return true;
}

}  // namespace ombrel
