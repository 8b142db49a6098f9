/*
 * Announces votes that came true and answers a click on that news. Check records each item with
 * the vote model as announced, and open later dismisses the matching note and goes to the game's
 * row, found through gameID.
 */
#include "model/vote_news.h"

#include "model/app_model.h"

namespace ombrel::VoteNews {

std::vector<VoteCameTrue> check(VoteModel& vote, Notifier& notifier,
                                const std::function<std::set<std::int64_t>()>& tunedApps,
                                const std::optional<std::string>& appVersion, const Date& now) {
  // With no votes there is nothing to compare, so the tuned apps are not even asked for.
  if (vote.votedGames().empty()) return {};
  const std::set<std::int64_t> tuned = tunedApps();
  std::vector<VoteCameTrue> news = vote.newlyCameTrue(tuned, appVersion, now);
  for (const VoteCameTrue& item : news) {
    // Only the notification depends on permission having been asked; the item is announced and
    // returned either way.
    if (notifier.wasPermissionAsked())
      notifier.post(VoteCameTrueEvent{item.appID, item.title, item.version});
    vote.announce(item);
  }
  return news;
}

void open(std::int64_t appID, AppModel& model, VoteModel& vote, LibraryWindow& window) {
  for (const VoteCameTrue& note : vote.cameTrueNotes()) {
    if (note.appID != appID) continue;
    vote.dismissCameTrue(note);
    break;
  }
  if (std::optional<std::string> id = gameID(appID, *model.currentView())) {
    model.select(*id);
    window.request(LibraryCommand::of(LibraryCommand::Kind::home));
  } else {
    window.request(LibraryCommand::of(LibraryCommand::Kind::vote));
  }
}

std::optional<std::string> gameID(std::int64_t steamAppID, const ViewState& view) {
  const GameItem* first = nullptr;
  for (const GameItem& item : view.games) {
    if (item.steamAppID != steamAppID) continue;
    if (item.inLibrary) return item.id;
    // A row outside the library is only remembered, as a library row may still follow.
    if (!first) first = &item;
  }
  if (first) return first->id;
  return std::nullopt;
}

}  // namespace ombrel::VoteNews
