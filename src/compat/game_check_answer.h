// The game check's back half: an entry of the index, or what Steam's store says of an app
// id, turned into an answer: a verdict with its certainty and reason, the facts behind it,
// what players reported, and what the player can do next; with every sentence the answer
// card shows. Answers are values made on demand; nothing fails.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/enum_text.h"
#include "base/hashing.h"
#include "compat/compat_db.h"
#include "compat/compat_labels.h"
#include "compat/game_check.h"
#include "compat/game_check_mac.h"
#include "compat/player_reports.h"
#include "compat/steam_store_details.h"
#include "core/tuning_profile.h"
#include "engine/engine_features.h"

namespace ombrel::GameCheck {

enum class Verdict { works, worksWithNotes, doesntWork, unknown };

enum class Reason {
  tested,
  tuned,
  macVersion,
  notSignedOff,
  notTested,
  singlePlayerOnly,
  onlineMayBreak,
  antiCheat,
  onlineAntiCheat,
  unconfirmedAntiCheat,
  publisherBlock,
  notYet,
  directX12Experimental,
  mayRun,
  launcherNotSupported,
  noData,
  notInList,
  notOnSteam
};

// "Works", "Should work, with notes", "Doesn’t work yet", …
std::string title(Verdict verdict, bool certain, Reason reason);
// The sentence that explains a reason.
std::string sentence(Reason reason, bool directX12ByDefault);

struct Suggestion {
  enum class Kind { showGame, macVersion, tryIt, vote, lookUpOnSteam, publisherDecides };

  Kind kind = Kind::vote;
  // showGame: the library game's id.
  std::string gameID;
  // tryIt: the game is on Steam; publisherDecides: anti-cheat is what decides.
  bool flag = false;

  static Suggestion showGame(std::string id) { return {Kind::showGame, std::move(id), false}; }
  static Suggestion macVersion() { return {Kind::macVersion, {}, false}; }
  static Suggestion tryIt(bool onSteam) { return {Kind::tryIt, {}, onSteam}; }
  static Suggestion vote() { return {Kind::vote, {}, false}; }
  static Suggestion lookUpOnSteam() { return {Kind::lookUpOnSteam, {}, false}; }
  static Suggestion publisherDecides(bool antiCheat) {
    return {Kind::publisherDecides, {}, antiCheat};
  }

  std::string text() const;
  bool operator==(const Suggestion&) const = default;
};

struct Context {
  std::vector<TuningProfile> catalog;
  CompatDB db;
  EngineFeatures features;
  MacFacts mac;
  // Players' reports; none when there are none.
  std::shared_ptr<const PlayerReportBoard> board;
  // The locale day texts are written in.
  std::string locale;

  bool operator==(const Context&) const = default;
};

struct Judgement {
  Verdict verdict = Verdict::unknown;
  bool certain = false;
  Reason reason = Reason::noData;

  bool operator==(const Judgement&) const = default;
};

// The verdict a compatibility tag stands for: the first rule of a fixed table that holds.
Judgement judge(std::string_view tag, bool blocksPlay, bool hasMacVersion);

struct Answer {
  enum class Source { catalog, list, library, steam, notFound };

  std::string title;
  std::optional<std::int64_t> steamAppID;
  Source source = Source::notFound;
  Verdict verdict = Verdict::unknown;
  bool certain = false;
  Reason reason = Reason::notInList;
  std::optional<std::string> label;
  std::optional<std::string> line;
  std::vector<std::string> antiCheats;
  std::vector<std::string> notes;
  bool hasMacVersion = false;
  std::optional<std::string> checked;
  std::optional<std::string> graphics;
  std::optional<std::string> engine;
  std::optional<std::string> players;
  std::optional<std::string> playersNote;
  std::optional<std::string> playersMacs;
  std::optional<std::string> playersLikeThisMac;
  std::optional<std::string> gameID;
  bool inLibrary = false;
  std::vector<Suggestion> suggestions;

  bool operator==(const Answer&) const = default;

  static Answer forEntry(const Entry& entry, const Context& context);
  // What Steam's store says of an app id; the index's entry with that id wins.
  static Answer forSteam(const SteamStoreAPI::AppDetails& steam, const Index& index,
                         const Context& context);
  static Answer unknown(const std::optional<std::string>& title,
                        std::optional<std::int64_t> steamAppID, const Context& context);
  static Answer forProfile(const TuningProfile& profile, const Context& context);
  static Answer fromLabel(const CompatLabel& label, const std::string& title,
                          std::optional<std::int64_t> steamAppID,
                          const std::vector<AntiCheat>& antiCheats, bool hasMacVersion,
                          Source source);

  std::vector<Suggestion> makeSuggestions() const;
  std::string verdictTitle() const;
  std::string reasonSentence() const;
};

// Where a database or library answer comes from; none when nothing is known of it.
std::optional<std::string> listCheckedLine(const std::optional<CompatDB::Entry>& entry,
                                           bool scanned, std::string_view locale);

}  // namespace ombrel::GameCheck

namespace ombrel {

template <>
struct EnumText<GameCheck::Verdict> {
  using V = GameCheck::Verdict;
  static constexpr std::array cases{
      std::pair{V::works, "works"}, std::pair{V::worksWithNotes, "worksWithNotes"},
      std::pair{V::doesntWork, "doesntWork"}, std::pair{V::unknown, "unknown"}};
};

template <>
struct EnumText<GameCheck::Reason> {
  using R = GameCheck::Reason;
  static constexpr std::array cases{std::pair{R::tested, "tested"},
                                    std::pair{R::tuned, "tuned"},
                                    std::pair{R::macVersion, "macVersion"},
                                    std::pair{R::notSignedOff, "notSignedOff"},
                                    std::pair{R::notTested, "notTested"},
                                    std::pair{R::singlePlayerOnly, "singlePlayerOnly"},
                                    std::pair{R::onlineMayBreak, "onlineMayBreak"},
                                    std::pair{R::antiCheat, "antiCheat"},
                                    std::pair{R::onlineAntiCheat, "onlineAntiCheat"},
                                    std::pair{R::unconfirmedAntiCheat, "unconfirmedAntiCheat"},
                                    std::pair{R::publisherBlock, "publisherBlock"},
                                    std::pair{R::notYet, "notYet"},
                                    std::pair{R::directX12Experimental, "directX12Experimental"},
                                    std::pair{R::mayRun, "mayRun"},
                                    std::pair{R::launcherNotSupported, "launcherNotSupported"},
                                    std::pair{R::noData, "noData"},
                                    std::pair{R::notInList, "notInList"},
                                    std::pair{R::notOnSteam, "notOnSteam"}};
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::GameCheck::Suggestion> {
  std::size_t operator()(const ombrel::GameCheck::Suggestion& suggestion) const noexcept {
    return ombrel::hashing::all(suggestion.kind, suggestion.gameID, suggestion.flag);
  }
};

template <>
struct std::hash<ombrel::GameCheck::Answer> {
  std::size_t operator()(const ombrel::GameCheck::Answer& a) const noexcept {
    return ombrel::hashing::all(a.title, a.steamAppID, a.source, a.verdict, a.certain, a.reason,
                                a.label, a.line, a.antiCheats, a.notes, a.hasMacVersion, a.checked,
                                a.graphics, a.engine, a.players, a.playersNote, a.playersMacs,
                                a.playersLikeThisMac, a.gameID, a.inLibrary, a.suggestions);
  }
};
