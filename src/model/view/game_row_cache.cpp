#include "model/view/game_row_cache.h"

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

void GameRowCache::begin(const ViewState::Context& context, std::optional<std::uint64_t> library,
                         std::optional<std::uint64_t> notices) {
  made_ = 0;
  ++build_;
  asked_ = 0;
  nextByPlace_.clear();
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

const GameItem& GameRowCache::row(const Game& game, const ViewState::Context& context) {
  const std::size_t place = nextByPlace_.size();
  if (sameInputs_ && place < byPlace_.size() && byPlace_[place]->game.id == game.id) {
    Entry* kept = byPlace_[place];
    if (kept->askedIn != build_) ++asked_;
    kept->askedIn = build_;
    if (restamp_) kept->row.storesScanned = context.storesScanned;
    nextByPlace_.push_back(kept);
    return kept->row;
  }
  GameRows::Inputs inputs = GameRows::inputs(game, context);
  Entry* kept = nullptr;
  if (sameLibrary_ && place < byPlace_.size() && byPlace_[place]->game.id == game.id) {
    kept = byPlace_[place];
  } else if (auto at = rows_.find(game.id.rawValue); at != rows_.end()) {
    kept = &at->second;
  }
  if (kept && kept->askedIn != build_) ++asked_;
  if (kept && (sameLibrary_ || kept->game == game) && kept->inputs == inputs) {
    kept->askedIn = build_;
    if (restamp_) kept->row.storesScanned = context.storesScanned;
    nextByPlace_.push_back(kept);
    return kept->row;
  }
  ++made_;
  GameItem made = GameRows::item(game, inputs, context);
  Entry entry{game, std::move(inputs), std::move(made), build_};
  if (kept) {
    *kept = std::move(entry);
  } else {
    kept = &rows_.emplace(game.id.rawValue, std::move(entry)).first->second;
    ++asked_;
  }
  nextByPlace_.push_back(kept);
  return kept->row;
}

GameList GameRowCache::list(const std::vector<const GameItem*>& order) {
  if (made_ == 0 && !restamp_ && order == listOrder_ && !list_.empty()) return list_;
  std::vector<GameItem> rows;
  rows.reserve(order.size());
  for (const GameItem* row : order) rows.push_back(*row);
  listOrder_ = order;
  // Rows made again can come out as they were: the last list then stays, so the snapshot
  // that holds it keeps comparing in one step.
  if (!list_.empty() && rows == list_.rows()) return list_;
  list_ = std::move(rows);
  return list_;
}

const std::vector<const GameItem*>* GameRowCache::lastOrder() const {
  if (made_ != 0 || list_.empty() || nextByPlace_ != byPlace_) return nullptr;
  return &listOrder_;
}

void GameRowCache::end() {
  // Only rows this build asked for stay, and each of them is in its place list.
  byPlace_.swap(nextByPlace_);
  nextByPlace_.clear();
  if (asked_ == rows_.size()) return;
  std::erase_if(rows_, [this](const auto& item) { return item.second.askedIn != build_; });
}

void GameRowCache::clear() {
  rows_.clear();
  byPlace_.clear();
  nextByPlace_.clear();
  shared_.reset();
  notices_.reset();
  sameInputs_ = false;
  restamp_ = false;
  made_ = 0;
  asked_ = 0;
  list_.clear();
  listOrder_.clear();
  library_.reset();
  sameLibrary_ = false;
}

}  // namespace ombrel
