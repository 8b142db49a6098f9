// The "Will it run?" sheet without its widgets: the typed text, the picked match, the Steam
// lookup and its state, the index and context worked out once per presentation, and what
// the answer area, the footer and "This computer" show. Plain C++; the sheet draws it and runs
// its lookups off the main thread with `runLookup`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "compat/compat_db.h"
#include "compat/game_check.h"
#include "compat/game_check_answer.h"
#include "compat/game_check_mac.h"
#include "compat/player_reports.h"
#include "core/game_item.h"
#include "core/mac_check.h"
#include "core/tuning_profile.h"
#include "model/steam_store.h"
#include "model/view/engine_info.h"

namespace ombrel {

using SteamSearchItem = SteamStoreClient::SearchItem;

struct GameCheckLookup {
  enum class Kind { idle, searching, unreachable, results, answer };

  // What a lookup asks of Steam.
  struct Request {
    enum class Kind { search, details };
    Kind kind = Kind::search;
    // search: the name, at most 80 characters.
    std::string name;
    // details: the app id.
    std::int64_t appID = 0;

    static Request search(std::string name) { return {Kind::search, std::move(name), 0}; }
    static Request details(std::int64_t id) { return {Kind::details, {}, id}; }
    bool operator==(const Request&) const = default;
  };

  Kind kind = Kind::idle;
  // results: Steam's Windows games, in Steam's order.
  std::vector<SteamSearchItem> results;
  // answer: the answer that takes the local one's place.
  std::optional<GameCheck::Answer> answer;

  static GameCheckLookup idle() { return {}; }
  static GameCheckLookup searching() { return {Kind::searching, {}, {}}; }
  static GameCheckLookup unreachable() { return {Kind::unreachable, {}, {}}; }
  static GameCheckLookup found(std::vector<SteamSearchItem> results) {
    return {Kind::results, std::move(results), {}};
  }
  static GameCheckLookup answered(GameCheck::Answer answer) {
    return {Kind::answer, {}, std::move(answer)};
  }
  bool operator==(const GameCheckLookup&) const = default;
};

// The identity of the lookup task: a new one cancels the one running.
struct LookupTask {
  std::optional<GameCheckLookup::Request> request;
  std::int64_t attempt = 0;
  bool operator==(const LookupTask&) const = default;
};

// What one lookup brought back from Steam.
struct LookupOutcome {
  enum class Kind { cancelled, details, unreachable, results };
  Kind kind = Kind::cancelled;
  std::optional<SteamStoreAPI::AppDetails> details;
  std::vector<SteamSearchItem> results;
  bool operator==(const LookupOutcome&) const = default;
};

// Which of a list of app ids Steam's store types as games; none when that can't be had.
using SteamGameIDs = std::function<std::optional<std::set<std::int64_t>>(
    const std::vector<std::int64_t>& appIDs, std::stop_token stop)>;

class GameCheckSheetModel {
 public:
  static constexpr std::int64_t matchLimit = 8;
  static constexpr std::size_t searchLength = 80;

  struct Built {
    GameCheck::Index index;
    GameCheck::Context context;
  };

  // What the index and context are worked out from.
  struct Sources {
    std::vector<TuningProfile> catalog;
    std::shared_ptr<const CompatDB> db;
    std::shared_ptr<const PlayerReportBoard> board;
    std::vector<GameItem> games;
    MacCheck mac{};
    EngineInfo engine;
    bool demo = false;
    // This computer's facts read afresh; used when the view state knows none.
    std::function<GameCheck::MacFacts(std::optional<std::string> engine)> currentMac;
    std::string locale = "en_GB";
  };

  // The view state's facts when it knows the chip (or for a demo model), else read afresh.
  static GameCheck::MacFacts macFacts(const Sources& sources);
  static Built build(const Sources& sources);

  // What the answer area shows while no Steam answer stands in for it.
  struct Local {
    enum class Kind { explanation, otherLink, tooShort, answer };
    Kind kind = Kind::explanation;
    // "No game is called “…”. The closest:" over a near match.
    std::optional<std::string> nearLine;
    std::optional<GameCheck::Answer> answer;
    bool offersLookUp = false;
    // Every match but the shown one, in the order found, with its answer.
    std::vector<std::pair<GameCheck::Match, GameCheck::Answer>> others;
    std::int64_t more = 0;
  };

  GameCheckSheetModel(std::optional<std::string> query, GameCheckLookup lookup, bool demo);

  const std::string& text() const { return text_; }
  const std::optional<std::string>& picked() const { return picked_; }
  const GameCheckLookup& lookup() const { return lookup_; }
  const std::optional<GameCheckLookup::Request>& request() const { return request_; }
  std::int64_t attempt() const { return attempt_; }
  const std::optional<Built>& built() const { return built_; }
  bool demo() const { return demo_; }
  LookupTask task() const { return {request_, attempt_}; }

  // Kept for the presentation; a second call changes nothing.
  void setBuilt(Built built);
  // Any edit: the pick and the request go, and (but for a demo) the lookup is idle again.
  void edit(std::string text);
  // A row of "Other matches" moves into the card.
  void pick(std::string entryID);
  // From Return (when canLookUp holds), the offer and the card: asks anew from the text.
  void startLookup();
  // A Steam result: the index's answer when it knows the app, else its Steam page is read.
  void choose(const SteamSearchItem& item);

  // The task with this identity starts: "Asking Steam…" shows. False when it has nothing to
  // ask (no request, nothing built, a demo model).
  bool begin(const LookupTask& task);
  // What the task brought back; dropped unless `task` is still the current one.
  void finish(const LookupTask& task, const LookupOutcome& outcome);

  GameCheck::Found found() const;
  static bool offersLookUp(const GameCheck::Found& found);
  bool canLookUp() const;
  Local localAnswer() const;
  std::string footerText() const;
  // The field's text trimmed of blanks and line breaks.
  std::string trimmed() const;

  // The lookup itself, off the main thread: one details or search request (and the item-type
  // question of a search's Windows results). Nothing is written after a stop.
  static LookupOutcome runLookup(const GameCheckLookup::Request& request, SteamStoreClient& store,
                                 const SteamGameIDs& gameIDs, std::stop_token stop);
  // The name's first 80 user-perceived characters.
  static std::string searchTerm(const std::string& name);

 private:
  std::string text_;
  std::optional<std::string> picked_;
  GameCheckLookup lookup_;
  std::optional<GameCheckLookup::Request> request_;
  std::int64_t attempt_ = 0;
  std::optional<Built> built_;
  bool demo_ = false;
};

namespace GameCheckSheetCopy {
std::string title();
std::string detail();
std::string fieldPrompt();
std::string clear();
std::string explanation();
std::string tryOne();
// The five names of the "Try one" buttons.
std::vector<std::string> examples();
std::string otherLink();
std::string tooShort();
std::string nearLine(const std::string& text);
std::string offer();
std::string lookUpButton();
std::string otherMatches();
std::string more(std::int64_t count);
std::string onSteam();
std::string chooseGame();
std::string noSteamMatch(const std::string& text);
std::string hasLinuxVersion();
std::string asking();
std::string unreachable();
std::string thisMac();
std::string engineLine(const std::string& engine);
std::string done();
}  // namespace GameCheckSheetCopy

}  // namespace ombrel
