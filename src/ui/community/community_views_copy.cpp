/*
 * Chooses the words for the community panel, the report sheet and the came-true notes, and makes
 * the small decisions behind them. The functions keep no state between calls. For the panel the
 * choice turns on Offers, so subtitle, badge and rows agree about whether there is a chat. For the
 * sheet, playedGames() picks and orders the rows, listHeight() sizes the list, route() sums up
 * where the reports go and explainer() words it, while statusLine() gives a row its second line.
 */
#include "ui/community/community_views_copy.h"

#include <algorithm>

#include "base/brand.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/played_text.h"
#include "ui/game/player_settings_copy.h"
#include "ui/game/players_bar_copy.h"
#include "ui/game/thanks_copy.h"

namespace ombrel {

namespace CommunityPanelCopy {

std::string title() { return localized("The %@ community", "", {Brand::name}); }
std::string subtitle(const Offers& offers) {
  if (offers.chat) return localized("Players helping players, on Discord.");
  return localized("Help from us, in the app or by e-mail.");
}

std::vector<Feature> features(const Offers& offers) {
  if (!offers.chat) return {};
  return {{"person.2.fill", localized("Get help from other players, and from us")},
          {"gamecontroller.fill", localized("See how games run on computers like yours")},
          {"sparkles", offers.vote ? localized("Hear about updates and the next vote first")
                                   : localized("Hear about updates first")}};
}

std::string chatButton() { return localized("Join Our Discord"); }
std::string chatNote() { return localized("Opens Discord in your browser."); }
std::string askDirectly() { return localized("Rather ask us directly?"); }
std::string helpButton() { return localized("%@ Help", "", {Brand::name}); }
std::string supportButton() { return localized("Contact Support…"); }
std::string buttonWord() { return localized("Community"); }
std::string buttonTooltip(const Offers& offers) {
  if (offers.chat)
    return localized("The %@ community on Discord, and other ways to get help", "", {Brand::name});
  return localized("Get help from the %@ team", "", {Brand::name});
}

const char* markSymbol(const Offers& offers) { return offers.chat ? "discord" : "lifepreserver"; }

std::optional<BrandColor> markColor(const Offers& offers) {
  if (offers.chat) return chatColor;
  return std::nullopt;
}

BrandColor badgeColor(const Offers& offers) { return offers.chat ? chatColor : Brand::garnetColor; }

double chatFillOpacity(bool pressed, bool hovering) {
  // A press decides before the pointer is looked at, so pressed and hovering together give 0.8,
  // not 0.92.
  if (pressed) return 0.8;
  return hovering ? 0.92 : 1;
}

double chatBorderOpacity(bool hovering) { return hovering ? 0.25 : 0.12; }

}  // namespace CommunityPanelCopy

namespace ReportGamesCopy {

std::string title() { return localized("Report your games"); }

Route route(std::size_t onList, std::size_t byMail, bool listTakesReports) {
  // listTakesReports matters just here, with no game listed. Otherwise the counts decide: 3 and 0
  // give list, 0 and 2 give mail, 3 and 2 give mixed.
  if (onList == 0 && byMail == 0) return listTakesReports ? Route::mixed : Route::mail;
  if (byMail == 0) return Route::list;
  return onList == 0 ? Route::mail : Route::mixed;
}

std::string explainer(bool practice, Route route) {
  // Practice comes before the route, as no route applies when reports stay here.
  if (practice) return localized("Test build: reports stay on this computer.");
  switch (route) {
    case Route::list:
      return Phrase::joinSentences(
          {localized("Tap how each game ran. One tap sends your answer, your computer’s processor "
                     "and memory, and changed settings to the players’ list; the newest answer "
                     "per game counts. No names."),
           PlayerSettingsCopy::sharingNote()});
    case Route::mail:
      return localized(
          "Tap how each game ran. A tap opens a short report with your answer picked, which you "
          "can send by e-mail. Nothing is sent until you send it.");
    case Route::mixed:
      break;
  }
  return Phrase::joinSentences(
      {localized("Tap how each game ran. For a game on the players’ list, one tap sends your "
                 "answer, your computer’s processor and memory, and changed settings; the newest "
                 "answer per game counts. No names."),
       PlayerSettingsCopy::sharingNote(),
       localized("For the others, a tap opens a short report with your answer picked, which you "
                 "can send by e-mail.")});
}

std::string emptyList() { return localized("Games you’ve played on this computer show here."); }
std::string howReportsWork() { return localized("How Reports Work"); }
std::string howReportsWorkURL() { return std::string(Brand::site) + "/community/"; }

std::vector<GameItem> playedGames(const std::vector<GameItem>& games) {
  std::vector<GameItem> played;
  for (const GameItem& game : games)
    if (game.inLibrary && game.playtime > 0) played.push_back(game);
  // Dates 10, none and 12 come out as 12, 10, none. Two undated games compare equal here and fall
  // through to the title, which keeps the order strict, as the sort requires. Games equal in date
  // and title stay in the order they came in.
  std::stable_sort(played.begin(), played.end(), [](const GameItem& a, const GameItem& b) {
    // No date counts as the most distant past.
    if (a.lastPlayed != b.lastPlayed) {
      if (!a.lastPlayed) return false;
      if (!b.lastPlayed) return true;
      return *b.lastPlayed < *a.lastPlayed;
    }
    return a.title < b.title;
  });
  return played;
}

double listHeight(std::size_t count) {
  // An empty list gets the height of one row, 60 + 24 = 84. Six rows give 384; seven would give
  // 444 and are held at 440, and from there on the list scrolls.
  return std::min(static_cast<double>(std::max<std::size_t>(count, 1)) * rowHeight + 24,
                  maxListHeight);
}

std::string playtimeText(double seconds) { return PlaytimeWords::playedText(seconds); }

namespace {

// The play time in lower case: "played 12 minutes" reads as one phrase.
std::string lowered(std::string text) {
  // Changes ASCII letters alone. The bytes of a multi-byte UTF-8 character lie above that range
  // and pass through whole.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return text;
}

}  // namespace

std::string statusLine(const GameItem& game, bool onList,
                       const std::optional<PlayerReports::Thanks>& thanks,
                       const std::optional<PlayerReportBoard::Game>& board) {
  using Phase = PlayerReports::Thanks::Phase;
  // A note about another game leaves this row's line as it is. For this game the phases return
  // their own text, except sent, which drops out to the usual line with the play time.
  if (thanks && thanks->gameID == game.id) {
    switch (thanks->phase) {
      case Phase::waiting:
        return ThanksCopy::statusLine(Phase::waiting);
      case Phase::sending:
        return localized("Sending…");
      case Phase::queued:
        return localized("No connection right now. %@ sends it later by itself.", "",
                         {Brand::name});
      case Phase::refused:
        return thanks->message;
      case Phase::sent:
        break;
    }
  }
  const std::string base = localized("Played %@", "", {lowered(playtimeText(game.playtime))});
  // A game off the list ends here, so the players' counts are added just for listed games that
  // have a Steam id and a board that yields a text.
  if (!onList) return base + " · " + localized("Reports go by e-mail");
  if (game.steamAppID && board)
    if (const std::optional<std::string> players = PlayersBarCopy::playersText(*board))
      return base + " · " + *players;
  return base;
}

std::string hint(RunVerdict verdict, bool onList) {
  const std::string title = RunVerdicts::title(verdict);
  if (onList) return localized("Sends %@ to the players’ list", "", {title});
  return localized("Opens a short report with %@ picked", "", {title});
}

}  // namespace ReportGamesCopy

namespace CameTrueCopy {

std::string heading() { return localized("Your vote came true"); }

std::string detail(const VoteCameTrue& news) {
  std::string text = localized("%@ is now Tuned in %@", "", {news.title, Brand::name});
  // An absent version and an empty one both leave the sentence at the brand's name, without a
  // stray space before the full stop.
  if (news.version && !news.version->empty()) text += " " + *news.version;
  return text + ".";
}

std::string announcement(const VoteCameTrue& news) {
  return localized("Your vote came true.") + " " + detail(news);
}

std::optional<std::string> moreLine(std::size_t more) {
  if (more == 0) return std::nullopt;
  if (more == 1) return localized("1 more vote came true.");
  return localized("%@ more votes came true.", "", {std::to_string(more)});
}

std::string showGame() { return localized("Show Game"); }
std::string showGameName(const VoteCameTrue& news) {
  return localized("Show %@", "", {news.title});
}
std::string ok() { return localized("OK"); }

std::optional<Shown> shown(const std::vector<VoteCameTrue>& notes, bool paletteOpen) {
  // The check for an empty list has to come before the next line: front() needs an element, and
  // size() - 1 would wrap around from zero. Three notes give the first and more = 2; an open
  // palette holds them back without dropping any.
  if (notes.empty() || paletteOpen) return std::nullopt;
  return Shown{notes.front(), notes.size() - 1};
}

}  // namespace CameTrueCopy

}  // namespace ombrel
