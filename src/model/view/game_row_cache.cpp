#include "model/view/game_row_cache.h"

#include <functional>
#include <utility>

#include "compat/compat_labels.h"
#include "model/view/facts_rows.h"

namespace ombrel {

namespace {

std::string zoneOf(const ViewState::Context& context) {
  return context.facts.timeZone.empty() ? FactsRows::systemTimeZone() : context.facts.timeZone;
}

}  // namespace

bool GameRowCache::sameShared(const ViewState::Context& context,
                              const std::shared_ptr<const Localizer>& words,
                              const std::optional<std::int64_t>& day) const {
  if (!shared_) return false;
  const Shared& last = *shared_;
  const DiskUsage::Report* usage = context.facts.diskUsage;
  return last.features == CompatLabels::featuresRead(context.features) &&
         last.factsFeatures == CompatLabels::featuresRead(context.facts.features) &&
         last.compatDB == context.compatDB && last.steamArtwork == context.steamArtwork &&
         last.diskUsage.has_value() == (usage != nullptr) &&
         (!usage || *last.diskUsage == *usage) && last.timeZone == context.facts.timeZone &&
         last.localizer == words && last.day == day;
}

void GameRowCache::begin(const ViewState::Context& context, const GameLibrary& games,
                         std::optional<std::uint64_t> library,
                         std::optional<std::uint64_t> notices) {
  made_ = 0;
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
  library_ = library;
  const bool sameNotices = notices && notices == notices_;
  notices_ = notices;
  sameInputs_ = false;
  const std::optional<std::int64_t> day = FactsRows::calendarDay(context.now, zoneOf(context));
  std::shared_ptr<const Localizer> words = Localizer::shared();
  if (sameShared(context, words, day)) {
    // Rows only carry the store scan's flag: a scan that lands sets it on the kept rows.
    restamp_ = shared_->storesScanned != context.storesScanned;
    shared_->storesScanned = context.storesScanned;
    sameInputs_ = sameLibrary_ && sameNotices;
    return;
  }
  restamp_ = false;
  rows_.clear();
  byPlace_.clear();
  listEntries_.clear();
  lastGames_.reset();
  Shared shared;
  shared.features = CompatLabels::featuresRead(context.features);
  shared.factsFeatures = CompatLabels::featuresRead(context.facts.features);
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
    entry.fresh = *entry.row;
    entry.row = &entry.fresh;
  }
  fresh_.try_emplace(&entry.fresh, &entry);
  return entry.fresh;
}

const GameItem& GameRowCache::row(const Game& game, const ViewState::Context& context) {
  const std::size_t place = nextByPlace_.size();
  if (sameInputs_ && place < byPlace_.size() && samePlace(*byPlace_[place], game)) {
    Entry* kept = byPlace_[place];
    if (kept->askedIn != build_) ++asked_;
    kept->game = &game;
    kept->askedIn = build_;
    if (restamp_) own(*kept).storesScanned = context.storesScanned;
    nextByPlace_.push_back(kept);
    return *kept->row;
  }
  GameRows::Inputs inputs = GameRows::inputs(game, context);
  Entry* kept = nullptr;
  if (sameLibrary_ && place < byPlace_.size() && samePlace(*byPlace_[place], game)) {
    kept = byPlace_[place];
  } else if (auto at = rows_.find(game.id.rawValue); at != rows_.end()) {
    kept = &at->second;
  }
  if (kept && kept->askedIn != build_) ++asked_;
  if (kept && (sameLibrary_ || *kept->game == game) && kept->inputs == inputs) {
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
  kept->game = &game;
  kept->inputs = std::move(inputs);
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
  std::vector<GameItem> rows;
  rows.reserve(order.size());
  std::vector<Entry*> entries;
  entries.reserve(order.size());
  ++listed_;
  for (const GameItem* row : order) {
    if (inLast(row)) {
      // Held by the last list, which snapshots may still share: copied.
      entries.push_back(listEntries_[static_cast<std::size_t>(row - last.data())]);
      rows.push_back(*row);
      continue;
    }
    // Made or changed in this build: the row moves into the list, once.
    Entry* entry = fresh_.at(row);
    entries.push_back(entry);
    if (entry->listedIn == listed_) {
      rows.push_back(rows[entry->listedAt]);
      continue;
    }
    entry->listedIn = listed_;
    entry->listedAt = rows.size();
    rows.push_back(std::move(entry->fresh));
  }
  fresh_.clear();
  // Rows made again can come out as they were: the last list then stays, so the snapshot
  // that holds it keeps comparing in one step.
  if (list_.empty() || rows != last) list_ = std::move(rows);
  // Each row now lives in the list; a game listed twice points at its first place.
  const std::vector<GameItem>& listed = list_.rows();
  ++listed_;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    Entry* entry = entries[at];
    if (entry->listedIn == listed_) continue;
    entry->listedIn = listed_;
    entry->row = &listed[at];
  }
  listOrder_.clear();
  listOrder_.reserve(entries.size());
  for (const Entry* entry : entries) listOrder_.push_back(entry->row);
  listEntries_ = std::move(entries);
  return list_;
}

const std::vector<const GameItem*>* GameRowCache::lastOrder() {
  if (made_ != 0 || list_.empty() || nextByPlace_ != byPlace_) return nullptr;
  // Restamped rows moved out of the list into their own copies.
  if (restamp_)
    for (std::size_t at = 0; at < listOrder_.size(); ++at) listOrder_[at] = listEntries_[at]->row;
  return &listOrder_;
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
  asked_ = 0;
  list_.clear();
  listOrder_.clear();
  listEntries_.clear();
  fresh_.clear();
  library_.reset();
  sameLibrary_ = false;
}

}  // namespace ombrel
