#include "model/view/game_row_cache.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "compat/compat_labels.h"
#include "model/app_model.h"
#include "model/view/facts_rows.h"

namespace ombrel {

namespace {

std::string zoneOf(const ViewState::Context& context) {
  return context.facts.timeZone.empty() ? FactsRows::systemTimeZone() : context.facts.timeZone;
}

// Adds the keys whose entries differ between the two maps.
template <class Map>
void addChangedKeys(const Map& before, const Map& now, std::set<std::string>& into) {
  auto a = before.begin();
  auto b = now.begin();
  while (a != before.end() || b != now.end()) {
    if (b == now.end() || (a != before.end() && a->first < b->first)) {
      into.insert((a++)->first);
    } else if (a == before.end() || b->first < a->first) {
      into.insert((b++)->first);
    } else {
      if (!(a->second == b->second)) into.insert(a->first);
      ++a;
      ++b;
    }
  }
}

void addChangedKeys(const std::set<std::string>& before, const std::set<std::string>& now,
                    std::set<std::string>& into) {
  std::set_symmetric_difference(before.begin(), before.end(), now.begin(), now.end(),
                                std::inserter(into, into.end()));
}

// An activity only the row of the game it is scoped to reads: one that no bring-over title
// could match another game by.
const std::string* onlyOwnGame(const ActivityItem& activity) {
  if (activity.kind == ActivityItem::Kind::storeSetup) return nullptr;
  if (activity.kind == ActivityItem::Kind::bringingOver ||
      activity.title.starts_with("Bringing over "))
    return nullptr;
  return activity.scope.gameID();
}

// Whether the two lists differ only by activities each read by its own game's row alone,
// the others in the same order; adds those games.
bool ownActivitiesChanged(const std::vector<ActivityItem>& before,
                          const std::vector<ActivityItem>& now, std::set<std::string>& into) {
  // Each list's activities the other lacks, by place.
  const auto lacking = [](const std::vector<ActivityItem>& list,
                          const std::vector<ActivityItem>& other) {
    std::vector<bool> gone(list.size(), false);
    std::vector<bool> taken(other.size(), false);
    for (std::size_t at = 0; at < list.size(); ++at) {
      gone[at] = true;
      for (std::size_t in = 0; in < other.size(); ++in) {
        if (taken[in] || !(other[in] == list[at])) continue;
        taken[in] = true;
        gone[at] = false;
        break;
      }
    }
    return gone;
  };
  const std::vector<bool> gone = lacking(before, now);
  const std::vector<bool> come = lacking(now, before);
  std::vector<const ActivityItem*> stayed;
  std::set<std::string> games;
  for (std::size_t at = 0; at < before.size(); ++at) {
    if (!gone[at]) {
      stayed.push_back(&before[at]);
      continue;
    }
    const std::string* game = onlyOwnGame(before[at]);
    if (!game) return false;
    games.insert(*game);
  }
  std::size_t next = 0;
  for (std::size_t at = 0; at < now.size(); ++at) {
    if (!come[at]) {
      if (next >= stayed.size() || !(*stayed[next++] == now[at])) return false;
      continue;
    }
    const std::string* game = onlyOwnGame(now[at]);
    if (!game) return false;
    games.insert(*game);
  }
  into.merge(games);
  return true;
}

}  // namespace

struct GameRowCache::Sources {
  // Change counts of the model's fields.
  std::uint64_t running = 0;
  std::uint64_t launches = 0;
  std::uint64_t opening = 0;
  std::uint64_t playingSince = 0;
  std::uint64_t closing = 0;
  std::uint64_t windowless = 0;
  std::uint64_t playtime = 0;
  std::uint64_t bottleReady = 0;
  std::uint64_t clientReady = 0;
  // The entries by game the rows read, kept to tell which games' entries changed.
  std::set<std::string> runningGames;
  std::map<std::string, LaunchProgress> launchesSeen;
  std::map<std::string, LaunchProgress> openingSeen;
  std::map<std::string, Date> playingSinceSeen;
  std::map<std::string, Date> closingSeen;
  std::map<std::string, Date> windowlessSeen;
  // What any game's row may read: a change makes every row's inputs anew.
  std::vector<ActivityItem> active;
  std::map<std::string, ImportCandidate> candidates;
  std::map<std::string, Issue> gameIssues;
};

void GameRowCache::DropSources::operator()(Sources* sources) const { delete sources; }

std::optional<std::set<std::string>> GameRowCache::touchedSince(const ViewState::Context& context) {
  const AppModel& model = *context.model;
  std::unique_ptr<Sources, DropSources> last = std::move(sources_);
  std::unique_ptr<Sources, DropSources> now(new Sources());
  now->running = model.running.changes();
  now->launches = model.launches.changes();
  now->opening = model.openingWindows.changes();
  now->playingSince = model.playingSince.changes();
  now->closing = model.closing.changes();
  now->windowless = model.windowless.changes();
  now->playtime = model.playtime.changes();
  now->bottleReady = model.bottleReady.changes();
  now->clientReady = model.clientReady.changes();
  now->active = context.active;
  now->candidates = context.candidates;
  now->gameIssues = context.gameIssues;
  // Play time and the stores' readiness are read by many rows at once, as are activities
  // (a store's work blocks its games; only one of a game's own is read by its row alone),
  // bring-over offers and issues.
  std::set<std::string> touched;
  bool comparable = last && last->playtime == now->playtime &&
                    last->bottleReady == now->bottleReady &&
                    last->clientReady == now->clientReady &&
                    (last->active == now->active ||
                     ownActivitiesChanged(last->active, now->active, touched)) &&
                    last->candidates == now->candidates && last->gameIssues == now->gameIssues;
  const auto follow = [&](std::uint64_t Sources::*count, auto Sources::*seen, const auto& field) {
    if (last && (*last).*count == (*now).*count) {
      (*now).*seen = std::move((*last).*seen);
      return;
    }
    (*now).*seen = field;
    if (comparable) addChangedKeys((*last).*seen, (*now).*seen, touched);
  };
  follow(&Sources::running, &Sources::runningGames, model.running->games);
  follow(&Sources::launches, &Sources::launchesSeen, model.launches.get());
  follow(&Sources::opening, &Sources::openingSeen, model.openingWindows.get());
  follow(&Sources::playingSince, &Sources::playingSinceSeen, model.playingSince.get());
  follow(&Sources::closing, &Sources::closingSeen, model.closing.get());
  follow(&Sources::windowless, &Sources::windowlessSeen, model.windowless.get());
  sources_ = std::move(now);
  if (!comparable) return std::nullopt;
  return touched;
}

bool GameRowCache::sameShared(const ViewState::Context& context,
                              const std::shared_ptr<const Localizer>& words,
                              const std::optional<std::int64_t>& day) const {
  if (!shared_) return false;
  const Shared& last = *shared_;
  const DiskUsage::Report* usage = context.facts.diskUsage;
  return last.features == CompatLabels::featuresRead(context.features) &&
         last.factsFeatures == FactsRows::featuresRead(context.facts.features) &&
         last.compatDB == context.compatDB && last.steamArtwork == context.steamArtwork &&
         last.diskUsage.has_value() == (usage != nullptr) &&
         (!usage || *last.diskUsage == *usage) && last.timeZone == context.facts.timeZone &&
         last.localizer == words && last.day == day;
}

void GameRowCache::begin(const ViewState::Context& context, const GameLibrary& games,
                         std::optional<std::uint64_t> library,
                         std::optional<std::uint64_t> notices, std::optional<Removal> removal) {
  made_ = 0;
  copied_ = 0;
  moved_ = 0;
  skipped_ = 0;
  ++build_;
  asked_ = 0;
  nextByPlace_.clear();
  fresh_.clear();
  // A build that never ended may have left rows pointing into the games before its own.
  if (lastGames_) clear();
  // Kept rows point into the last build's games until this build asks for them again.
  lastGames_ = std::exchange(games_, games);
  // Every build before this one left each kept row made from that build's game.
  sameLibrary_ = library && library == library_;
  removed_ = !sameLibrary_ && library && library_ && removal && removal->ids &&
                     removal->from == *library_
                 ? removal->ids
                 : nullptr;
  library_ = library;
  const bool sameNotices = notices && notices == notices_;
  notices_ = notices;
  sameInputs_ = false;
  touched_ = touchedSince(context);
  const std::optional<std::int64_t> day = FactsRows::calendarDay(context.now, zoneOf(context));
  std::shared_ptr<const Localizer> words = Localizer::shared();
  if (sameShared(context, words, day)) {
    // Rows only carry the store scan's flag: a scan that lands sets it on the kept rows.
    restamp_ = shared_->storesScanned != context.storesScanned;
    shared_->storesScanned = context.storesScanned;
    sameInputs_ = sameLibrary_ && sameNotices;
    if (!sameLibrary_ && !removed_) touched_.reset();
    return;
  }
  removed_ = nullptr;
  touched_.reset();
  restamp_ = false;
  rows_.clear();
  byPlace_.clear();
  listEntries_.clear();
  spare_.clear();
  lastGames_.reset();
  Shared shared;
  shared.features = CompatLabels::featuresRead(context.features);
  shared.factsFeatures = FactsRows::featuresRead(context.facts.features);
  shared.compatDB = context.compatDB;
  shared.steamArtwork = context.steamArtwork;
  shared.storesScanned = context.storesScanned;
  if (context.facts.diskUsage) shared.diskUsage = *context.facts.diskUsage;
  shared.timeZone = context.facts.timeZone;
  shared.localizer = std::move(words);
  shared.day = day;
  shared_ = std::move(shared);
}

bool GameRowCache::samePlace(const Entry& entry, const Game& game) {
  // While the library is the same one, the game is the very one the row points at.
  return entry.game == &game || entry.game->id == game.id;
}

GameItem& GameRowCache::own(Entry& entry) {
  if (entry.row != &entry.fresh) {
    entry.was = entry.row;
    entry.fresh = *entry.row;
    entry.row = &entry.fresh;
  }
  fresh_.try_emplace(&entry.fresh, &entry);
  return entry.fresh;
}

GameRowCache::Entry* GameRowCache::atPlace(std::size_t place, const Game& game) {
  if (!sameLibrary_ && !removed_) return nullptr;
  // The rows of the games gone are stepped over; the kept games follow in their order.
  if (removed_)
    while (place + skipped_ < byPlace_.size() &&
           removed_->contains(byPlace_[place + skipped_]->game->id.rawValue))
      ++skipped_;
  const std::size_t last = place + skipped_;
  if (last >= byPlace_.size() || !samePlace(*byPlace_[last], game)) return nullptr;
  return byPlace_[last];
}

const GameItem& GameRowCache::row(const Game& game, const ViewState::Context& context) {
  const std::size_t place = nextByPlace_.size();
  Entry* placed = atPlace(place, game);
  if ((sameInputs_ || (touched_ && !touched_->contains(game.id.rawValue))) && placed) {
    Entry* kept = placed;
    if (kept->askedIn != build_) ++asked_;
    kept->place = place;
    kept->game = &game;
    kept->askedIn = build_;
    if (restamp_) own(*kept).storesScanned = context.storesScanned;
    nextByPlace_.push_back(kept);
    return *kept->row;
  }
  GameRows::Inputs inputs = GameRows::inputs(game, context);
  Entry* kept = placed;
  if (!kept) {
    if (auto at = rows_.find(game.id.rawValue); at != rows_.end()) kept = &at->second;
  }
  if (kept && kept->askedIn != build_) ++asked_;
  // After a removal every game left equals the one its row was made from.
  if (kept && (sameLibrary_ || removed_ || *kept->game == game) && kept->inputs == inputs) {
    kept->place = place;
    kept->game = &game;
    kept->askedIn = build_;
    if (restamp_) own(*kept).storesScanned = context.storesScanned;
    nextByPlace_.push_back(kept);
    return *kept->row;
  }
  ++made_;
  if (!kept) {
    kept = &rows_.try_emplace(game.id.rawValue).first->second;
    ++asked_;
  }
  kept->place = place;
  kept->game = &game;
  kept->inputs = std::move(inputs);
  kept->was = kept->row != &kept->fresh ? kept->row : nullptr;
  kept->fresh = GameRows::item(game, kept->inputs, context);
  kept->row = &kept->fresh;
  kept->askedIn = build_;
  fresh_.try_emplace(&kept->fresh, kept);
  nextByPlace_.push_back(kept);
  return *kept->row;
}

GameList GameRowCache::list(const std::vector<const GameItem*>& order) {
  if (made_ == 0 && !restamp_ && order == listOrder_ && !list_.empty()) return list_;
  const std::vector<GameItem>& last = list_.rows();
  const auto inLast = [&last](const GameItem* row) {
    return !last.empty() && std::less_equal<>()(last.data(), row) &&
           std::less<>()(row, last.data() + last.size());
  };
  std::vector<Entry*> entries;
  entries.reserve(order.size());
  for (const GameItem* row : order)
    entries.push_back(inLast(row) ? listEntries_[static_cast<std::size_t>(row - last.data())]
                                  : fresh_.at(row));
  // Rows made again can come out as they were: the last list then stays, so the snapshot
  // that holds it keeps comparing in one step. Only the rows made anew are compared.
  bool same = !list_.empty() && entries == listEntries_;
  for (auto at = fresh_.begin(); same && at != fresh_.end(); ++at) {
    const GameItem* was = at->second->was;
    same = was && inLast(was) && *was == *at->first;
  }
  if (same) {
    fresh_.clear();
    placeRows(entries, 0);
    return list_;
  }

  const std::uint64_t number = listNumber_ + 1;
  // The list before the last one, once nothing else holds it, becomes this one: its rows
  // stay wherever the game stands at the same place and neither build since changed its
  // row, and only the others are written. Else the rows are copied into a list of their own.
  // With every row made anew (a fact they all read changed), the rows are compared whole:
  // they may come out as the last list's.
  const bool remade = listEntries_.empty() && !list_.empty();
  const bool reuse = spare_.alone() && !remade;
  std::vector<GameItem> copied;
  std::vector<GameItem>& rows = reuse ? spare_.edit() : copied;
  const std::size_t kept = reuse ? rows.size() : 0;
  if (reuse) {
    if (rows.size() < order.size()) rows.resize(order.size());
  } else {
    rows.reserve(order.size());
  }
  const auto put = [&rows, reuse](std::size_t at, auto&& row) {
    if (reuse)
      rows[at] = std::forward<decltype(row)>(row);
    else
      rows.push_back(std::forward<decltype(row)>(row));
  };
  ++listed_;
  for (std::size_t at = 0; at < order.size(); ++at) {
    Entry* entry = entries[at];
    const GameItem* row = order[at];
    if (inLast(row)) {
      const Entry::Place& place = entry->places[number % 2];
      // Still in place from the list before the last: nothing to write. A row further on in
      // it, as the rows after a removed one are, moves up: nothing before it is written over.
      if (place.list != 0 && place.list + 2 == number && place.at >= at && place.at < kept &&
          entry->changedIn < listNumber_ && entry->listedIn != listed_) {
        if (place.at != at) {
          rows[at] = std::move(rows[place.at]);
          ++moved_;
        }
        entry->listedIn = listed_;
        entry->listedAt = at;
        continue;
      }
      // Held by the last list, which snapshots may still share: copied.
      put(at, *row);
      ++copied_;
      continue;
    }
    // Made or changed in this build: the row moves into the list, once.
    if (entry->listedIn == listed_) {
      put(at, GameItem(rows[entry->listedAt]));
      continue;
    }
    entry->listedIn = listed_;
    entry->listedAt = at;
    entry->changedIn = number;
    put(at, std::move(entry->fresh));
  }
  if (reuse) rows.resize(order.size());
  fresh_.clear();
  if (remade && copied == last) {
    placeRows(entries, 0);
    return list_;
  }
  if (reuse)
    std::swap(spare_, list_);
  else
    spare_ = std::exchange(list_, GameList(std::move(copied)));
  listNumber_ = number;
  placeRows(entries, number);
  return list_;
}

void GameRowCache::placeRows(std::vector<Entry*>& entries, std::uint64_t number) {
  // Each row now lives in the list; a game listed twice points at its first place.
  const std::vector<GameItem>& listed = list_.rows();
  ++listed_;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    Entry* entry = entries[at];
    if (entry->listedIn == listed_) continue;
    entry->listedIn = listed_;
    entry->row = &listed[at];
    entry->was = nullptr;
    if (number != 0) entry->places[number % 2] = {number, at};
  }
  listOrder_.clear();
  listOrder_.reserve(entries.size());
  for (const Entry* entry : entries) listOrder_.push_back(entry->row);
  listEntries_ = std::move(entries);
}

const std::vector<const GameItem*>* GameRowCache::lastOrder() {
  if (made_ != 0 || list_.empty() || nextByPlace_ != byPlace_) return nullptr;
  // Restamped rows moved out of the list into their own copies.
  if (restamp_)
    for (std::size_t at = 0; at < listOrder_.size(); ++at) listOrder_[at] = listEntries_[at]->row;
  return &listOrder_;
}

std::optional<std::vector<const GameItem*>> GameRowCache::reordered(Before before) {
  // Beyond a few rows, sorting them all again costs no more.
  constexpr std::size_t fewRows = 64;
  if ((!sameLibrary_ && !removed_) || list_.empty() || fresh_.size() > fewRows || restamp_ ||
      (fresh_.empty() && !removed_))
    return std::nullopt;
  std::vector<Entry*> order;
  order.reserve(listEntries_.size());
  std::vector<Entry*> moved;
  std::size_t gone = 0;
  for (Entry* entry : listEntries_) {
    if (entry->askedIn != build_) {
      // Only the rows of the games removed leave the list.
      if (!removed_ || !removed_->contains(entry->row->id)) return std::nullopt;
      ++gone;
      continue;
    }
    (entry->row == &entry->fresh ? moved : order).push_back(entry);
  }
  if (listEntries_.size() - gone != nextByPlace_.size()) return std::nullopt;
  // A game listed twice, or a fresh row the last list never had, is sorted with the rest.
  if (moved.size() != fresh_.size()) return std::nullopt;
  const auto goesBefore = [before](const Entry* a, const Entry* b) {
    if (before(*a->row, *b->row)) return true;
    if (before(*b->row, *a->row)) return false;
    return a->place < b->place;
  };
  for (Entry* entry : moved)
    order.insert(std::upper_bound(order.begin(), order.end(), entry, goesBefore), entry);
  std::vector<const GameItem*> rows;
  rows.reserve(order.size());
  for (const Entry* entry : order) rows.push_back(entry->row);
  return rows;
}

void GameRowCache::end() {
  // Only rows this build asked for stay, and each of them is in its place list.
  byPlace_.swap(nextByPlace_);
  nextByPlace_.clear();
  if (asked_ != rows_.size())
    std::erase_if(rows_, [this](const auto& item) { return item.second.askedIn != build_; });
  // Every row left points into this build's games.
  lastGames_.reset();
  // Rows made but never listed would have nowhere to live.
  if (!fresh_.empty()) clear();
}

void GameRowCache::clear() {
  rows_.clear();
  byPlace_.clear();
  nextByPlace_.clear();
  games_.reset();
  lastGames_.reset();
  shared_.reset();
  notices_.reset();
  sameInputs_ = false;
  restamp_ = false;
  made_ = 0;
  copied_ = 0;
  moved_ = 0;
  asked_ = 0;
  removed_ = nullptr;
  skipped_ = 0;
  list_.clear();
  spare_.clear();
  listNumber_ = 0;
  listOrder_.clear();
  listEntries_.clear();
  fresh_.clear();
  library_.reset();
  sameLibrary_ = false;
  touched_.reset();
  sources_.reset();
}

}  // namespace ombrel
