/*
 * Keeps a player's ballot and the vote board in step with a service, and finds voted games that
 * have since been tuned. Service calls run on a serial worker; their results are posted to main,
 * where state changes and callbacks run. refresh reads the ballot if there is a sender, else or on
 * failure the plain board. toggle waits for a running refresh, makes sure the ballot is recent,
 * and lets change send the whole new list. newlyCameTrue finds the notes and announce records
 * them, so a game is announced once. Defaults and a cache file carry this across launches.
 */
#include "community/vote_model.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/log.h"
#include "base/whole_file.h"
#include "core/catalog.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

// The names under which state is kept in the defaults. Renaming one loses what players have
// stored: without the firstLook value, for example, newlyCameTrue takes a new baseline and
// silences everything that is true by then.
constexpr const char* pickedVotesKey = "vote.pickedVotes";
constexpr const char* announcedKey = "vote.cameTrue.announced";
constexpr const char* firstLookKey = "vote.cameTrue.firstLook";
constexpr const char* baselineKey = "vote.cameTrue.baseline";
constexpr const char* notesKey = "vote.cameTrue.notes";
constexpr const char* seenKey = "vote.seenReturns";

// All or nothing: a single element that is no integer gives none, not a partial set. The
// constructor then starts from an empty set.
std::optional<std::set<std::int64_t>> integerSet(const std::optional<nlohmann::json>& value) {
  if (!value || !value->is_array()) return std::nullopt;
  std::set<std::int64_t> set;
  for (const nlohmann::json& element : *value) {
    auto number = JSONRead::integer(element);
    if (!number) return std::nullopt;
    set.insert(*number);
  }
  return set;
}

// At most the last `limit` of the set's ascending order: the highest ids.
nlohmann::json lastOf(const std::set<std::int64_t>& set, std::size_t limit) {
  std::vector<std::int64_t> list(set.begin(), set.end());
  if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<long>(limit));
  return list;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// --- Came-true rules.

bool VoteCameTrueRules::isReached(std::string_view tuned, std::string_view app) {
  // Compares as text in which every run of digits is one number.
  std::size_t i = 0, j = 0;
  // Tuned "1.9" is reached by app "1.10": "1" and "." are equal, then 9 is less than 10, where
  // plain text order would say otherwise. If one text ends first, the app must have at least as
  // much left, so "1.2" is reached by "1.2.1" but not the other way round.
  while (i < tuned.size() && j < app.size()) {
    const bool di = std::isdigit(static_cast<unsigned char>(tuned[i]));
    const bool dj = std::isdigit(static_cast<unsigned char>(app[j]));
    if (di && dj) {
      std::size_t ei = i, ej = j;
      while (ei < tuned.size() && std::isdigit(static_cast<unsigned char>(tuned[ei]))) ++ei;
      while (ej < app.size() && std::isdigit(static_cast<unsigned char>(app[ej]))) ++ej;
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text. Nothing is converted, so a run of any length can't overflow. The two runs
      // may differ in length ("02" and "2"), which is why i and j move on separately.
      std::string_view a = tuned.substr(i, ei - i), b = app.substr(j, ej - j);
      while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
      while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
      if (a.size() != b.size()) return a.size() < b.size();
      if (a != b) return a < b;
      i = ei;
      j = ej;
      continue;
    }
    // Compared as unsigned bytes, so that bytes above 127 sort after ASCII whether or not char is
    // signed.
    if (tuned[i] != app[j]) return static_cast<unsigned char>(tuned[i]) < static_cast<unsigned char>(app[j]);
    ++i;
    ++j;
  }
  // Equal so far: the longer text orders after.
  return tuned.size() - i <= app.size() - j;
}

// A game gets a note in one of two ways. A tuned pick on the board whose version this app has
// reached gives a note with that version; failing that, an id in the tuned set gives one without.
// A pick whose version is still ahead, with its id not in the set, gives nothing.
std::vector<VoteCameTrue> VoteCameTrueRules::collect(
    const std::map<std::int64_t, std::string>& votedFor, const std::optional<VoteBoard>& board,
    const std::set<std::int64_t>& tunedAppIDs, const std::optional<std::string>& appVersion) {
  // Holds pointers into the board's picks, which are good only while the caller's board lives, so
  // notes copy what they need. emplace keeps the first pick if an app id appears twice.
  std::map<std::int64_t, const VoteBoard::Pick*> tunedPicks;
  if (board)
    for (const VoteBoard::Pick& pick : board->picks)
      if (pick.status == VoteBoard::Pick::Status::tuned) tunedPicks.emplace(pick.appID, &pick);
  std::vector<VoteCameTrue> notes;
  for (const auto& [appID, title] : votedFor) {
    const auto found = tunedPicks.find(appID);
    const VoteBoard::Pick* pick = found == tunedPicks.end() ? nullptr : found->second;
    if (pick && pick->version && appVersion && isReached(*pick->version, *appVersion)) {
      notes.push_back({appID, pick->title, pick->version});
    } else if (tunedAppIDs.contains(appID)) {
      // The board's title wins over the one remembered from the time of the vote.
      notes.push_back({appID, pick ? pick->title : title, std::nullopt});
    }
  }
  std::sort(notes.begin(), notes.end(),
            [](const VoteCameTrue& a, const VoteCameTrue& b) { return a.appID < b.appID; });
  return notes;
}

std::string VoteCameTrueRules::heading() { return localized("Your vote came true"); }

std::string VoteCameTrueRules::detail(const VoteCameTrue& note) {
  if (note.version)
    return localized("%@ is now Tuned in %@ %@.", {}, {note.title, Brand::name, *note.version});
  return localized("%@ is now Tuned in %@.", {}, {note.title, Brand::name});
}

std::string VoteCameTrueRules::announcement(const VoteCameTrue& note) {
  return localized("Your vote came true. %@", {}, {detail(note)});
}

// A note without a version has no such key, which fromJSON reads back as none.
nlohmann::json VoteCameTrueRules::toJSON(const std::vector<VoteCameTrue>& notes) {
  nlohmann::json list = nlohmann::json::array();
  for (const VoteCameTrue& note : notes) {
    nlohmann::json item = {{"appID", note.appID}, {"title", note.title}};
    if (note.version) item["version"] = *note.version;
    list.push_back(std::move(item));
  }
  return list;
}

// One entry that doesn't read rejects the whole list, and the constructor then starts without
// notes. An absent version is fine; one that is neither text nor null is not.
std::optional<std::vector<VoteCameTrue>> VoteCameTrueRules::fromJSON(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<VoteCameTrue> notes;
  for (const nlohmann::json& element : value) {
    auto appID = JSONRead::lenientInteger(JSONRead::member(element, "appID"));
    auto title = JSONRead::text(JSONRead::member(element, "title"));
    const nlohmann::json& version = JSONRead::member(element, "version");
    if (!appID || !title || (!version.is_null() && !version.is_string())) return std::nullopt;
    notes.push_back({*appID, *title, JSONRead::text(version)});
  }
  return notes;
}

// --- Services.

LiveVoteModel::Service LiveVoteModel::Service::live(std::shared_ptr<CommunityLink> link) {
  // Each closure shares ownership of the link and asks it for the client when it runs, as the
  // client may not exist yet when the service is put together.
  Service service;
  // background runs this on the worker ahead of each job, which keeps reading the key off the main
  // thread.
  service.prepare = [link] { link->readKey(); };
  service.board = [link]() -> std::optional<std::vector<std::uint8_t>> {
    const std::shared_ptr<const ServiceClient> client = link->client();
    if (!client) return std::nullopt;
    return client->voteBoard();
  };
  service.inBuild = [link] {
    // Until the client is made, the build's own address says: the views that invite a vote
    // are made before it.
    const std::shared_ptr<const ServiceClient> client = link->client();
    return client ? client->reachable() : ServiceClient::inBuild();
  };
  service.ballot = [link]() -> Sender {
    // Without a key there is no sender. canVote reads that as false, and load goes straight to the
    // board.
    if (!link->key()) return {};
    return [link](const std::optional<std::vector<VoteBallot::Entry>>& entries)
               -> std::optional<Answer> {
      // Asked for again here because the sender runs later, on the worker, when the link may have
      // changed.
      const std::optional<DeviceKey> key = link->key();
      const std::shared_ptr<const ServiceClient> client = link->client();
      if (!key || !client) return std::nullopt;
      // None and an empty list mean different things: none only reads the ballot, an empty list is
      // a ballot with its last vote taken away.
      std::optional<std::vector<std::int64_t>> ids;
      if (entries) {
        ids.emplace();
        for (const VoteBallot::Entry& entry : *entries) ids->push_back(entry.appID);
      }
      ServiceClient::Outcome outcome = client->vote(ids, *key);
      auto* reply = std::get_if<ServiceClient::Reply>(&outcome);
      // An outcome that is no reply becomes none, which the model words as unreachable. A refusal
      // is still a reply and keeps its status.
      if (!reply) return std::nullopt;
      // Braces evaluate from left to right, so error() is read before the body is moved out.
      return Answer{reply->status, reply->error(), std::move(reply->body)};
    };
  };
  return service;
}

namespace {

// Builds the board for a single voter: the month of now, closing at 00:00 UTC on the first of the
// next. Adding a month in December carries over to January of the following year.
VoteBoard practiceBoard(const std::vector<VoteBallot::Entry>& votes, const Date& now) {
  using namespace std::chrono;
  const auto time = time_point_cast<seconds>(now.timePoint());
  const year_month_day day{floor<days>(time)};
  const year_month start{day.year(), day.month()};
  const year_month next = start + months(1);
  const auto closes = sys_days{next / 1};
  VoteBoard board;
  board.month = fmt::format("{:04d}-{:02d}", static_cast<int>(start.year()),
                            static_cast<unsigned>(start.month()));
  board.closesAt = duration_cast<seconds>(closes.time_since_epoch()).count();
  // The player is the only voter, so there is one ballot at most and each chosen game has one
  // vote.
  board.ballots = votes.empty() ? 0 : 1;
  for (const VoteBallot::Entry& entry : votes) board.games.push_back({entry.appID, entry.title, 1});
  board.now = static_cast<std::int64_t>(std::floor(now.unixSeconds()));
  return board;
}

// Shared by both closures of the practice service, so the board shows what the ballot last stored.
struct PracticeBallot {
  // Guards votes: one operation at a time.
  std::mutex lock;
  std::vector<VoteBallot::Entry> votes;
};

}  // namespace

// Answers in memory with the same JSON the model reads from the real service, ballot and board
// together, so apply and store handle both alike. No prepare is set, which background allows for.
LiveVoteModel::Service LiveVoteModel::Service::practice(std::function<Date()> now) {
  auto ballot = std::make_shared<PracticeBallot>();
  Service service;
  service.board = [ballot, now]() -> std::optional<std::vector<std::uint8_t>> {
    std::scoped_lock lock(ballot->lock);
    return bytesOf(practiceBoard(ballot->votes, now()).encoded());
  };
  service.ballot = [ballot, now]() -> Sender {
    return [ballot, now](const std::optional<std::vector<VoteBallot::Entry>>& entries)
               -> std::optional<Answer> {
      std::scoped_lock lock(ballot->lock);
      // None leaves the votes as they are, which makes the call a plain read.
      if (entries) ballot->votes = *entries;
      nlohmann::json reply = VoteBallot{ballot->votes, {}}.toJSON();
      reply["board"] = practiceBoard(ballot->votes, now()).toJSON();
      return Answer{200, std::nullopt, bytesOf(reply.dump())};
    };
  };
  return service;
}

// --- The model.

std::shared_ptr<LiveVoteModel> LiveVoteModel::make(Setup setup) {
  // The model must be owned by a shared_ptr: background and toggle reach it through
  // weak_from_this, which would be empty otherwise, and their results would be dropped.
  return std::shared_ptr<LiveVoteModel>(new LiveVoteModel(std::move(setup)));
}

// Restores what earlier runs left: the cached board, so there is something to show before the
// first refresh, then remembered votes and the came-true state. Practice gets no cache file and so
// can't overwrite the real board. Values that don't read are skipped or left empty.
LiveVoteModel::LiveVoteModel(Setup setup)
    : service_(std::move(setup.service)),
      practice_(setup.practice),
      cacheFile_(setup.practice ? std::nullopt : std::move(setup.cacheFile)),
      defaults_(std::move(setup.defaults)),
      main_(std::move(setup.main)),
      clock_(setup.clock ? std::move(setup.clock) : std::function<Date()>(&Date::now)),
      worker_(std::make_unique<SerialQueue>()) {
  if (cacheFile_) {
    if (auto text = readWholeFileText(*cacheFile_, 4 << 20)) board_ = VoteBoard::decoded(*text);
  }
  if (!defaults_) return;
  if (auto lines = defaults_->object(pickedVotesKey); lines && lines->is_array()) {
    for (const nlohmann::json& line : *lines) {
      if (!line.is_string()) continue;
      const std::string text = line.get<std::string>();
      // A line is the app id, a tab and the title. Splitting at the first tab lets a title contain
      // tabs itself.
      const std::size_t tab = text.find('\t');
      if (tab == std::string::npos) continue;
      std::int64_t appID = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + tab, appID);
      // The number must end exactly at the tab: "62x" before it is refused, as are an overflowing
      // id and one below 1. Only that line is lost.
      if (error != std::errc() || end != text.data() + tab || appID < 1) continue;
      remembered_.insert_or_assign(appID, text.substr(tab + 1));
    }
  }
  announced_ = integerSet(defaults_->object(announcedKey)).value_or(std::set<std::int64_t>{});
  if (auto look = defaults_->object(firstLookKey)) firstLook_ = JSONRead::integer(*look);
  baseline_ = integerSet(defaults_->object(baselineKey)).value_or(std::set<std::int64_t>{});
  if (auto stored = defaults_->object(notesKey); stored && stored->is_string()) {
    // Kept as the JSON text of the list, as data is.
    if (auto document = JSONRead::object("{\"n\":" + stored->get<std::string>() + "}"))
      cameTrueNotes_ = VoteCameTrueRules::fromJSON((*document)["n"]).value_or(std::vector<VoteCameTrue>{});
  }
}

// Runs the callbacks at once on the calling thread, so state has to be set before this is called.
void LiveVoteModel::changed() {
  for (const auto& callback : changed_) callback();
}

// Runs work on the worker and then on main. work gets no model and must bring copies of what it
// needs, since the model's state belongs to main. Only a weak pointer is held meanwhile: if the
// model is gone by the time the result arrives, then isn't called. Jobs run one after another, in
// the order they were queued.
template <class Work, class Then>
void LiveVoteModel::background(Work work, Then then) {
  std::weak_ptr<LiveVoteModel> weak = weak_from_this();
  worker_->async([weak, main = main_, prepare = service_.prepare, work = std::move(work),
                  then = std::move(then)]() mutable {
    if (prepare) prepare();
    auto result = work();
    main->post([weak, result = std::move(result), then = std::move(then)]() mutable {
      if (auto self = weak.lock()) then(*self, std::move(result));
    });
  });
}

VoteStanding LiveVoteModel::standing(std::int64_t appID, const std::string& title, bool mac) const {
  std::optional<Support> support;
  // The first profile that lists the app id decides; later ones are not looked at.
  if (const Catalog::Profiles profiles = Catalog::profiles()) {
    for (const TuningProfile& profile : *profiles) {
      const auto& ids = profile.match.steamAppIDs;
      if (std::find(ids.begin(), ids.end(), appID) == ids.end()) continue;
      support = profile.support;
      break;
    }
  }
  const std::optional<CompatDB::Entry> entry = CompatDB::current()->entry(appID, title);
  // A ballot not read yet is passed as none, not as an empty list, so that unknown stays distinct
  // from no votes.
  return VoteStanding::decide(appID, ballot_ ? std::optional(ballot_->votes) : std::nullopt,
                              board_, support, entry, mac);
}

// Makes a sender only to see whether there is one, without calling it. As it asks each time, the
// answer turns true once a key is there.
bool LiveVoteModel::canVote() const { return service_.ballot && service_.ballot() != nullptr; }

void LiveVoteModel::setBoard(std::optional<VoteBoard> board) {
  board_ = std::move(board);
  changed();
}

void LiveVoteModel::setBallot(std::optional<VoteBallot> ballot) {
  ballot_ = std::move(ballot);
  ballotChanged();
  changed();
}

void LiveVoteModel::setConfirmation(std::optional<VoteConfirmation> confirmation) {
  confirmation_ = std::move(confirmation);
  changed();
}

// Has to follow each assignment to ballot_: it stamps the age that toggle checks and adds games
// returned with a month to the remembered ones. The stamp comes from clock_, as toggle measures
// against clock_ too.
void LiveVoteModel::ballotChanged() {
  ballotAt_ = ballot_ ? std::optional(clock_()) : std::nullopt;
  if (practice_ || !ballot_) return;
  const auto before = remembered_;
  for (const VoteBallot::Returned& returned : ballot_->returned)
    if (returned.month) remembered_.insert_or_assign(returned.appID, returned.title);
  if (remembered_ == before || !defaults_) return;
  std::vector<std::string> lines;
  for (const auto& [appID, title] : remembered_) lines.push_back(std::to_string(appID) + "\t" + title);
  // The map runs in ascending order, so the 100 highest app ids are stored: of 103 lines the first
  // three go. The map in memory isn't cut.
  if (lines.size() > 100) lines.erase(lines.begin(), lines.end() - 100);
  defaults_->set(nlohmann::json(lines), pickedVotesKey);
}

// One refresh runs at a time; a call made meanwhile just adds its callback to the waiting ones.
// done is also called when nothing needs loading.
void LiveVoteModel::refresh(bool force, const Date& now, double minimumAge,
                            std::function<void()> done) {
  if (refreshing_) {
    if (done) refreshWaiters_.push_back(std::move(done));
    return;
  }
  // Counts from the last try, not the last success, so failures aren't repeated at once either.
  // With a minimum age of 60, a try 20 seconds ago ends here, unless that try had no sender and
  // there is one now.
  if (!force && triedAt_ && now.secondsSince(*triedAt_) < minimumAge) {
    const bool senderNow = !triedWithBallot_ && canVote();
    if (!senderNow) {
      if (done) done();
      return;
    }
  }
  refreshing_ = true;
  if (done) refreshWaiters_.push_back(std::move(done));
  load(now);
}

// Clears the flags and empties the list before calling the waiters, since a waiter may start a
// refresh or a toggle that adds to the same list.
void LiveVoteModel::finishRefresh() {
  loading_ = false;
  refreshing_ = false;
  changed();
  auto waiters = std::move(refreshWaiters_);
  refreshWaiters_.clear();
  for (auto& waiter : waiters) waiter();
}

// Tries the ballot first, as its reply can bring the board along. Without a sender, an answer or a
// readable reply, the board is loaded by itself.
void LiveVoteModel::load(const Date& now) {
  loading_ = true;
  triedAt_ = now;
  Sender sender = service_.ballot ? service_.ballot() : Sender();
  triedWithBallot_ = sender != nullptr;
  changed();
  if (!sender) {
    loadBoard(now);
    return;
  }
  // Notes the count of votes sent so far. If it has grown by the time the answer comes, say from 3
  // to 4, the answer may be older than that vote and is dropped, or it would bring back the old
  // ballot. changing_ covers a vote still under way.
  const std::int64_t noted = changes_;
  background([sender] { return sender(std::nullopt); },
             [noted, now](LiveVoteModel& self, std::optional<Answer> answer) {
               if (answer) {
                 if (self.changes_ != noted || self.changing_) return self.finishRefresh();
                 if (answer->status == 200 && self.apply(answer->body, now))
                   return self.finishRefresh();
                 Log::info("vote", "read.refused",
                           {{"status", answer->status}, {"error", answer->error.value_or("")}});
               }
               self.loadBoard(now);
             });
}

// Copies the board function, as the worker must not reach into the model. Bytes that are missing
// or don't decode only set offline_; the board already shown stays.
void LiveVoteModel::loadBoard(const Date& now) {
  auto board = service_.board;
  background([board]() -> std::optional<std::vector<std::uint8_t>> {
    return board ? board() : std::nullopt;
  },
             [now](LiveVoteModel& self, std::optional<std::vector<std::uint8_t>> bytes) {
               std::optional<VoteBoard> read = bytes ? VoteBoard::decoded(*bytes) : std::nullopt;
               if (read)
                 self.store(std::move(*read), std::string(bytes->begin(), bytes->end()), now);
               else
                 self.offline_ = true;
               self.finishRefresh();
             });
}

std::string LiveVoteModel::unreachableText() const {
  if (!inBuild())
    return localized("Voting isn’t available in this copy of %@.", {}, {Brand::name});
  return localized("Couldn’t reach the vote. Check your connection and try again.");
}

// Returns false with nothing changed when the body doesn't decode. On success the ballot is
// replaced and, if the reply has one, the board too.
bool LiveVoteModel::apply(const std::vector<std::uint8_t>& body, const Date& now) {
  std::optional<VoteReply> reply = VoteReply::decoded(body);
  if (!reply) return false;
  ballot_ = std::move(reply->ballot);
  ballotChanged();
  if (reply->board) {
    // Encoded first, because the next line moves the board away. loadBoard has the received bytes
    // at hand and stores those instead.
    const std::string data = reply->board->encoded();
    store(std::move(*reply->board), data, now);
  }
  changed();
  return true;
}

// Sets the state before writing the file, so a failed write costs only the cached copy.
void LiveVoteModel::store(VoteBoard board, const std::string& data, const Date& now) {
  board_ = std::move(board);
  fetchedAt_ = now;
  offline_ = false;
  if (cacheFile_) {
    try {
      Paths::writeOwnFile(*cacheFile_, data);
    } catch (const std::exception&) {
      // Best effort: the board stays shown.
    }
  }
  changed();
}

// The text depends on the status and, for some, on the service's code; other pairs get the general
// text at the end. reading matters only for 429, where a player who was just loading the ballot
// shouldn't be told of too many changes.
std::string LiveVoteModel::message(std::int64_t status, const std::optional<std::string>& code,
                                   bool reading) {
  if (status == 429)
    return reading ? localized("Couldn’t vote right now. Try again in a few minutes.")
                   : localized("That’s a lot of changes. Try again in a few minutes.");
  if (status == 503 && code == "steam_unreachable")
    return localized("Couldn’t check the game on Steam. Try again in a minute.");
  if (status == 422 && code == "has_mac_version")
    return localized("This game has a Linux version, so play that one.");
  if (status == 422 && code == "not_open") return localized("This game isn’t on the ballot right now.");
  if (status == 422 && code == "not_a_game") return localized("Steam doesn’t list this as a game.");
  return localized("Couldn’t vote right now. Try again in a few minutes.");
}

void LiveVoteModel::clearMessages() {
  problem_.reset();
  problemAppID_.reset();
  confirmation_.reset();
  changed();
}

// Frees sending_ before calling done, so that done can start the next toggle.
void LiveVoteModel::endToggle(std::function<void()> done) {
  sending_.reset();
  changed();
  if (done) done();
}

// Adds or removes the vote for one game. Only one toggle runs at a time: a second call ends at
// once and changes nothing. done tells that the toggle is over, not that it worked; that is in
// problem_ and confirmation_.
void LiveVoteModel::toggle(std::int64_t appID, const std::string& title, const Date& now,
                           std::function<void()> done) {
  if (sending_) {
    if (done) done();
    return;
  }
  Sender sender = service_.ballot ? service_.ballot() : Sender();
  if (!sender) {
    if (done) done();
    return;
  }
  // Set before any waiting, so a toggle queued behind a refresh already keeps others out.
  sending_ = appID;
  clearMessages();
  auto go = [weak = weak_from_this(), appID, title, now, sender, done]() mutable {
    auto self = weak.lock();
    if (!self) return;
    // change sends a whole list built from this ballot, so votes missing from an old one would be
    // left out. A ballot that isn't recent is therefore read again first.
    const bool fresh = self->ballot_ && self->ballotAt_ &&
                       self->clock_().secondsSince(*self->ballotAt_) < ballotFreshFor;
    if (fresh) return self->change(appID, title, now, *self->ballot_, std::move(done));
    self->background([sender] { return sender(std::nullopt); },
                     [appID, title, now, done](LiveVoteModel& model,
                                               std::optional<Answer> answer) mutable {
                       if (!answer) {
                         model.problem_ = model.unreachableText();
                       } else if (answer->status == 200 && model.apply(answer->body, now)) {
                         return model.change(appID, title, now,
                                             model.ballot_.value_or(VoteBallot{}), std::move(done));
                       } else if (answer->status == 200) {
                         model.problem_ = localized("Couldn’t vote right now. Try again in a few minutes.");
                       } else {
                         model.problem_ = message(answer->status, answer->error, true);
                       }
                       model.problemAppID_ = appID;
                       model.endToggle(std::move(done));
                     });
  };
  // Once the refresh is over, a ballot it has just read is fresh and spares the second read.
  if (refreshing_) {
    refreshWaiters_.push_back(std::move(go));
    return;
  }
  go();
}

// Works out the new list of ids and sends it whole. No list means the votes are used up; that is
// told without asking the service.
void LiveVoteModel::change(std::int64_t appID, std::string title, Date now, VoteBallot ballot,
                           std::function<void()> done) {
  const std::optional<std::vector<std::int64_t>> ids = ballot.appIDs({appID, title});
  if (!ids) {
    problem_ = localized("All 3 votes used. Remove one to vote for another game.");
    problemAppID_ = appID;
    return endToggle(std::move(done));
  }
  std::vector<VoteBallot::Entry> entries;
  for (std::int64_t id : *ids) {
    auto held = std::find_if(ballot.votes.begin(), ballot.votes.end(),
                             [id](const VoteBallot::Entry& entry) { return entry.appID == id; });
    // Games already on the ballot keep their titles there; only a newly added id takes the title
    // passed in. A removed game isn't among the ids and so drops out.
    entries.push_back({id, held != ballot.votes.end() ? held->title : title});
  }
  // Decided on the ballot before the vote, since apply replaces it with the result.
  const bool added = !VoteBallot::includes(ballot.votes, appID);
  Sender sender = service_.ballot ? service_.ballot() : Sender();
  if (!sender) return endToggle(std::move(done));
  // Both are set before sending, so that a refresh whose answer arrives meanwhile sees them and
  // drops its older ballot.
  ++changes_;
  changing_ = true;
  background([sender, entries] { return sender(entries); },
             [appID, title, now, added, sender, done](LiveVoteModel& self,
                                                      std::optional<Answer> answer) mutable {
               self.changing_ = false;
               if (!answer) {
                 self.problem_ = self.unreachableText();
                 self.problemAppID_ = appID;
               } else if (answer->status == 200 && self.apply(answer->body, now)) {
                 self.confirmation_ = VoteConfirmation{appID, title, added};
               } else if (answer->status == 200) {
                 self.problem_ = localized("Couldn’t vote right now. Try again in a few minutes.");
                 self.problemAppID_ = appID;
               } else {
                 self.problem_ = message(answer->status, answer->error, false);
                 self.problemAppID_ = appID;
                 // The views then show what the service holds.
                 return self.background(
                     [sender] { return sender(std::nullopt); },
                     [now, done](LiveVoteModel& model, std::optional<Answer> again) mutable {
                       // If this read fails too, the ballot stays as it was and the refusal's text
                       // remains. endToggle runs either way, or sending_ would block further
                       // votes.
                       if (again && again->status == 200) model.apply(again->body, now);
                       model.endToggle(std::move(done));
                     });
               }
               self.endToggle(std::move(done));
             });
}

// Newest first, with equal times in the ballot's order. Without defaults nothing is known as seen,
// so all returns are listed.
std::vector<VoteBallot::Returned> LiveVoteModel::unseenReturns() const {
  if (!ballot_) return {};
  std::set<std::string> seen;
  if (defaults_) {
    if (auto list = defaults_->object(seenKey); list && list->is_array())
      for (const nlohmann::json& key : *list)
        if (key.is_string()) seen.insert(key.get<std::string>());
  }
  std::vector<VoteBallot::Returned> unseen;
  for (const VoteBallot::Returned& returned : ballot_->returned)
    if (!seen.contains(returned.id())) unseen.push_back(returned);
  std::stable_sort(unseen.begin(), unseen.end(),
                   [](const auto& a, const auto& b) { return a.at > b.at; });
  return unseen;
}

void LiveVoteModel::markSeen(const VoteBallot::Returned& returned) {
  if (!defaults_) return;
  std::vector<std::string> keys;
  if (auto list = defaults_->object(seenKey); list && list->is_array())
    for (const nlohmann::json& key : *list)
      if (key.is_string()) keys.push_back(key.get<std::string>());
  keys.push_back(returned.id());
  // New keys go to the end and old ones leave at the front, so the 50 marked last are kept.
  if (keys.size() > 50) keys.erase(keys.begin(), keys.end() - 50);
  defaults_->set(nlohmann::json(keys), seenKey);
  changed();
}

// Later sources overwrite earlier titles: remembered games first, then returned ones with a month,
// then the votes on the current ballot.
std::map<std::int64_t, std::string> LiveVoteModel::votedGames() const {
  std::map<std::int64_t, std::string> games = remembered_;
  if (ballot_) {
    for (const VoteBallot::Returned& returned : ballot_->returned)
      if (returned.month) games.insert_or_assign(returned.appID, returned.title);
    for (const VoteBallot::Entry& entry : ballot_->votes)
      games.insert_or_assign(entry.appID, entry.title);
  }
  return games;
}

// Finds notes not announced yet. The first call with a ballot only takes stock: it stores the time
// and the voted games as a baseline and marks what is already true as announced, so players aren't
// told old news. Later calls give what has come true since.
std::vector<VoteCameTrue> LiveVoteModel::newlyCameTrue(const std::set<std::int64_t>& tuned,
                                                       const std::optional<std::string>& appVersion,
                                                       const Date& now) {
  if (practice_) return {};
  const std::vector<VoteCameTrue> candidates =
      VoteCameTrueRules::collect(votedGames(), board_, tuned, appVersion);
  if (!firstLook_) {
    // Without a ballot the baseline would miss votes, so the first look waits for one.
    if (!ballot_) return {};
    firstLook_ = static_cast<std::int64_t>(std::floor(now.unixSeconds()));
    baseline_.clear();
    for (const auto& [appID, title] : votedGames()) baseline_.insert(appID);
    if (defaults_) {
      defaults_->set(nlohmann::json(*firstLook_), firstLookKey);
      defaults_->set(nlohmann::json(std::vector<std::int64_t>(baseline_.begin(), baseline_.end())),
                     baselineKey);
    }
    for (const VoteCameTrue& candidate : candidates) announced_.insert(candidate.appID);
    if (!candidates.empty()) saveAnnounced();
    return {};
  }
  std::map<std::int64_t, std::int64_t> pickedAt;
  if (ballot_)
    for (const VoteBallot::Returned& returned : ballot_->returned)
      if (returned.month) {
        auto [at, inserted] = pickedAt.emplace(returned.appID, returned.at);
        // A game returned more than once counts with its latest time.
        if (!inserted) at->second = std::max(at->second, returned.at);
      }
  std::vector<VoteCameTrue> notes;
  bool silenced = false;
  for (const VoteCameTrue& candidate : candidates) {
    if (announced_.contains(candidate.appID)) continue;
    const auto picked = pickedAt.find(candidate.appID);
    // With a first look at 1000, a game picked at 900 is silent and one picked at 1200 gets a
    // note. The baseline is asked only when no pick time is known.
    const bool silent = picked != pickedAt.end() ? *firstLook_ >= picked->second
                                                 : baseline_.contains(candidate.appID);
    if (silent) {
      announced_.insert(candidate.appID);
      silenced = true;
    } else {
      notes.push_back(candidate);
    }
  }
  if (silenced) saveAnnounced();
  // These aren't marked as announced here; until announce is called, the next call gives them
  // again.
  return notes;
}

void LiveVoteModel::announce(const VoteCameTrue& note) {
  // insert tells whether the id is new, so a second call for the same game adds no second note.
  if (!announced_.insert(note.appID).second) return;
  cameTrueNotes_.push_back(note);
  saveAnnounced();
  saveNotes();
  changed();
}

// The id stays in announced_, so a dismissed note doesn't come back.
void LiveVoteModel::dismissCameTrue(std::int64_t appID) {
  std::erase_if(cameTrueNotes_, [appID](const VoteCameTrue& note) { return note.appID == appID; });
  saveNotes();
  changed();
}

// Stores at most 200 ids, while the set in memory keeps them all.
void LiveVoteModel::saveAnnounced() {
  if (defaults_) defaults_->set(lastOf(announced_, 200), announcedKey);
}

void LiveVoteModel::saveNotes() {
  if (!defaults_) return;
  if (cameTrueNotes_.empty()) {
    defaults_->set(std::nullopt, notesKey);
  } else {
    // Stored as one string of JSON text, the form the constructor expects; a list stored directly
    // would be ignored there.
    defaults_->set(nlohmann::json(VoteCameTrueRules::toJSON(cameTrueNotes_).dump()), notesKey);
  }
}

}  // namespace ombrel
