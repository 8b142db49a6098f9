/*
 * Keeps the question, the pick and the lookup state behind the sheet, and works out the answer
 * from them without touching a widget. Text is parsed and matched afresh whenever an answer is
 * asked for, so only the inputs are stored. A lookup goes from startLookup() or choose() to
 * begin(), then through runLookup() on a worker, and ends in finish(), which drops outcomes whose
 * task is no longer current. Most of this needs setBuilt() first: before it, no lookup begins and
 * no match is found.
 */
#include "ui/game/game_check_sheet_model.h"

#include <algorithm>

#include "base/brand.h"
#include "base/error.h"
#include "base/unicode.h"
#include "core/localizer.h"

namespace ombrel {
namespace {

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, "", values);
}

using Kind = GameCheck::Query::Kind;
using MatchKind = GameCheck::Match::Kind;

}  // namespace

// Takes the facts already stored if they name a chip, and also in a demo or when no probe was
// given. Only an empty chip in live use with a probe leads to reading the computer now.
GameCheck::MacFacts GameCheckSheetModel::macFacts(const Sources& sources) {
  const std::optional<std::string>& engine = sources.engine.version;
  if (!sources.mac.chip.empty() || sources.demo || !sources.currentMac)
    return GameCheck::MacFacts::fromCheck(sources.mac, engine);
  return sources.currentMac(engine);
}

GameCheckSheetModel::Built GameCheckSheetModel::build(const Sources& sources) {
  // Falls back to the bundled database when the sources bring none. The context and the index get
  // the same one, so verdicts and matches agree.
  const CompatDB db = sources.db ? *sources.db : CompatDB::bundled();
  GameCheck::Context context{sources.catalog,
                             db,
                             sources.engine.displayedFeatures(),
                             macFacts(sources),
                             sources.board,
                             sources.locale};
  GameCheck::Index index(sources.catalog, db, sources.games);
  return Built{std::move(index), std::move(context)};
}

GameCheckSheetModel::GameCheckSheetModel(std::optional<std::string> query, GameCheckLookup lookup,
                                         bool demo)
    : text_(query.value_or(std::string())), lookup_(std::move(lookup)), demo_(demo) {}

void GameCheckSheetModel::setBuilt(Built built) {
  // The first build wins; later calls change nothing, so answers don't shift under an open sheet.
  if (!built_) built_ = std::move(built);
}

// A new text ends everything that belonged to the old one. Without a request, begin() refuses and
// a lookup still under way no longer matches the current task, so finish() ignores its outcome. A
// demo keeps the lookup state it was given.
void GameCheckSheetModel::edit(std::string text) {
  text_ = std::move(text);
  picked_.reset();
  request_.reset();
  if (!demo_) lookup_ = GameCheckLookup::idle();
}

// The id isn't checked here: localAnswer() falls back to the best match when no match has it.
void GameCheckSheetModel::pick(std::string entryID) { picked_ = std::move(entryID); }

void GameCheckSheetModel::startLookup() {
  if (demo_) return;
  const GameCheck::Query query = GameCheck::parse(text_);
  if (query.kind == Kind::appID) {
    request_ = GameCheckLookup::Request::details(query.appID);
  } else if (query.kind == Kind::name) {
    // An app id asks for one page directly, while a name asks for a list to choose from. Empty
    // text and links to other pages start nothing and leave an earlier request as it was.
    request_ = GameCheckLookup::Request::search(searchTerm(query.name));
  } else {
    return;
  }
  // Counts starts, so asking for the same text again after a failure has the same request but a
  // different number.
  ++attempt_;
}

// A result the index already knows is answered from the app's own data, without a second trip to
// Steam. Any other becomes a details request, and the list stays in place until begin() switches
// to searching.
void GameCheckSheetModel::choose(const SteamSearchItem& item) {
  if (built_) {
    if (const auto entry = built_->index.entry(item.appID)) {
      lookup_ = GameCheckLookup::answered(GameCheck::Answer::forEntry(*entry, built_->context));
      return;
    }
  }
  request_ = GameCheckLookup::Request::details(item.appID);
}

// The gate before any network use: the task must be current, carry a request and have a built
// context. Returning true also means the state is now searching, so the caller must run the
// lookup.
bool GameCheckSheetModel::begin(const LookupTask& task) {
  if (task != this->task() || !request_ || !built_ || demo_) return false;
  lookup_ = GameCheckLookup::searching();
  return true;
}

void GameCheckSheetModel::finish(const LookupTask& task, const LookupOutcome& outcome) {
  // The same task check as in begin(), made again because the question may have changed while the
  // worker ran.
  if (task != this->task() || !built_ || demo_) return;
  switch (outcome.kind) {
    case LookupOutcome::Kind::cancelled:
      return;
    case LookupOutcome::Kind::unreachable:
      lookup_ = GameCheckLookup::unreachable();
      return;
    case LookupOutcome::Kind::details:
      // Details without content are treated as a failed lookup, not as an answer about the game.
      if (!outcome.details) {
        lookup_ = GameCheckLookup::unreachable();
        return;
      }
      lookup_ = GameCheckLookup::answered(
          GameCheck::Answer::forSteam(*outcome.details, built_->index, built_->context));
      return;
    case LookupOutcome::Kind::results:
      lookup_ = GameCheckLookup::found(outcome.results);
      return;
  }
}

GameCheck::Found GameCheckSheetModel::found() const {
  // Before the build only the parsed query is known, with no matches.
  if (!built_) return GameCheck::Found{GameCheck::parse(text_), {}, false, false, 0};
  return built_->index.find(text_, matchLimit);
}

// Judges by the first match alone, taking it as the best. A name whose first match is the same or
// starts with the text gets no offer; a weaker kind does. No matches gives false, as canLookUp()
// handles that case itself.
bool GameCheckSheetModel::offersLookUp(const GameCheck::Found& found) {
  if (found.matches.empty()) return false;
  const MatchKind best = found.matches.front().kind;
  if (found.query.kind == Kind::name) return best != MatchKind::same && best != MatchKind::startsWith;
  if (found.query.kind == Kind::appID) return best != MatchKind::appID;
  return false;
}

bool GameCheckSheetModel::canLookUp() const {
  if (demo_ || !built_) return false;
  // While searching, or with results or an answer on show, Return closes the sheet instead of
  // asking again; after a failure it may retry.
  if (lookup_.kind != GameCheckLookup::Kind::idle &&
      lookup_.kind != GameCheckLookup::Kind::unreachable)
    return false;
  const GameCheck::Found now = found();
  if (now.query.kind != Kind::appID && now.query.kind != Kind::name) return false;
  if (now.tooShort) return false;
  return now.matches.empty() || offersLookUp(now);
}

std::string GameCheckSheetModel::trimmed() const { return Unicode::trimmedWhitespace(text_); }

GameCheckSheetModel::Local GameCheckSheetModel::localAnswer() const {
  Local local;
  if (!built_) return local;
  const GameCheck::Found now = found();
  const GameCheck::Context& context = built_->context;
  switch (now.query.kind) {
    case Kind::empty:
      local.kind = Local::Kind::explanation;
      return local;
    case Kind::otherLink:
      local.kind = Local::Kind::otherLink;
      return local;
    case Kind::appID:
      // An app id without a match is answered as unknown by its number, ahead of the length check
      // below, which is meant for names.
      if (now.matches.empty()) {
        local.kind = Local::Kind::answer;
        local.answer = GameCheck::Answer::unknown(std::nullopt, now.query.appID, context);
        return local;
      }
      break;
    case Kind::name:
      break;
  }
  // Tested before the empty-match case, so a text that is too short gets the hint and not a claim
  // that the game is unknown.
  if (now.tooShort) {
    local.kind = Local::Kind::tooShort;
    return local;
  }
  local.kind = Local::Kind::answer;
  if (now.matches.empty()) {
    local.answer = GameCheck::Answer::unknown(trimmed(), std::nullopt, context);
    return local;
  }
  // Starts at the best match and moves to the picked one only if it is still among the matches.
  auto chosen = now.matches.begin();
  if (picked_) {
    const auto pickedMatch =
        std::find_if(now.matches.begin(), now.matches.end(),
                     [&](const GameCheck::Match& match) { return match.entry.id == *picked_; });
    if (pickedMatch != now.matches.end()) chosen = pickedMatch;
  }
  if (now.near) local.nearLine = GameCheckSheetCopy::nearLine(trimmed());
  local.answer = GameCheck::Answer::forEntry(chosen->entry, context);
  // Rests on the best match, not the picked one, so picking another row doesn't make the offer
  // come or go.
  local.offersLookUp = offersLookUp(now);
  for (const GameCheck::Match& match : now.matches) {
    // The chosen game is left out and the rest keep their order: with matches A, B, C and B
    // picked, the card shows B and the rows show A and C.
    if (match.entry.id == chosen->entry.id) continue;
    local.others.emplace_back(match, GameCheck::Answer::forEntry(match.entry, context));
  }
  local.more = now.more;
  return local;
}

std::string GameCheckSheetModel::footerText() const {
  switch (lookup_.kind) {
    case GameCheckLookup::Kind::results:
    case GameCheckLookup::Kind::searching:
      return words("Only the name or app ID goes to Steam.");
    case GameCheckLookup::Kind::answer:
      if (lookup_.answer && lookup_.answer->source == GameCheck::Answer::Source::steam)
        return words("From the game’s Steam page. Only the name or app ID goes to Steam.");
      break;
    default:
      break;
  }
  return words("Answers come from %@’s own list and catalog.", {Brand::name});
}

// Cuts between whole graphemes and not bytes, so a letter with its accents, or an emoji, isn't
// split. A name of exactly searchLength characters goes out unchanged.
std::string GameCheckSheetModel::searchTerm(const std::string& name) {
  const std::vector<std::string> characters = Unicode::graphemes(name);
  if (characters.size() <= searchLength) return name;
  std::string cut;
  for (std::size_t at = 0; at < searchLength; ++at) cut += characters[at];
  return cut;
}

// Runs on a worker thread and uses only its arguments. After each call that may take time it looks
// at the stop token, and a stopped run returns the outcome as it stands so far instead of
// reporting Steam as unreachable.
LookupOutcome GameCheckSheetModel::runLookup(const GameCheckLookup::Request& request,
                                             SteamStoreClient& store,
                                             const SteamGameIDs& gameIDs, std::stop_token stop) {
  LookupOutcome outcome;
  if (request.kind == GameCheckLookup::Request::Kind::details) {
    std::optional<SteamStoreAPI::AppDetails> details;
    try {
      details = store.details(request.appID, stop);
    } catch (const CancellationError&) {
      return outcome;
    }
    // A stop makes the client answer nothing, which is no sign of Steam being away.
    if (stop.stop_requested()) return outcome;
    if (!details) {
      outcome.kind = LookupOutcome::Kind::unreachable;
      return outcome;
    }
    outcome.kind = LookupOutcome::Kind::details;
    outcome.details = std::move(details);
    return outcome;
  }
  std::vector<SteamSearchItem> items;
  try {
    items = store.search(request.name, stop);
  } catch (const std::exception&) {
    // Being stopped can surface as an exception as well, so the token is asked before the failure
    // is blamed on Steam.
    if (stop.stop_requested()) return outcome;
    outcome.kind = LookupOutcome::Kind::unreachable;
    return outcome;
  }
  if (stop.stop_requested()) return outcome;
  std::vector<SteamSearchItem> windows;
  // Keeps only items marked for Windows and moves them out, so `items` must not be read after this
  // loop.
  for (SteamSearchItem& item : items)
    if (item.windows) windows.push_back(std::move(item));
  std::optional<std::set<std::int64_t>> games;
  // The ids are checked only if a checker was given and something is left to check.
  if (gameIDs && !windows.empty()) {
    std::vector<std::int64_t> ids;
    for (const SteamSearchItem& item : windows) ids.push_back(item.appID);
    games = gameIDs(ids, stop);
  }
  if (stop.stop_requested()) return outcome;
  outcome.kind = LookupOutcome::Kind::results;
  // Unset `games` lets everything through, while an empty set lets nothing through. With items 10,
  // 20, 30 and the set {10, 30}, the results are 10 and 30, in Steam's order.
  for (SteamSearchItem& item : windows)
    if (!games || games->count(item.appID)) outcome.results.push_back(std::move(item));
  return outcome;
}

namespace GameCheckSheetCopy {

// Functions rather than constants, so each text is looked up when it is shown.
std::string title() { return words("Will it run?"); }
std::string detail() {
  return words(
      "Type a game’s name, or paste its Steam link or app ID. %@ answers from what it "
      "knows on this computer.",
      {Brand::name});
}
std::string fieldPrompt() { return words("Game name, Steam link or app ID"); }
std::string clear() { return words("Clear"); }
std::string explanation() {
  return words("Before you play, %@ shows any reason it knows of that a game won’t run. A game "
               "nobody has tested can still fail. The answer is one of four: works, works with "
               "notes, doesn’t work, or not known yet.",
               {Brand::name});
}
std::string tryOne() { return words("Try one"); }
std::vector<std::string> examples() {
  // Game names, so they skip the localizer; a click puts one into the field exactly as written.
  return {"Overwatch", "Skyrim", "Elden Ring", "Valorant", "Baldur’s Gate 3"};
}
std::string otherLink() {
  return words("That link isn’t a Steam game’s page. Paste the link from the game’s Steam page, "
               "or type its name.");
}
std::string tooShort() { return words("Type at least two letters."); }
std::string nearLine(const std::string& text) {
  return words("No game is called “%@”. The closest:", {text});
}
std::string offer() {
  return words("Not the game you meant? Steam may know it. Only the name or app ID goes to Steam.");
}
std::string lookUpButton() { return words("Look It Up on Steam"); }
std::string otherMatches() { return words("Other matches"); }
std::string more(std::int64_t count) {
  return words("%@ more. Type more of the name to narrow it down.", {std::to_string(count)});
}
std::string onSteam() { return words("On Steam"); }
std::string chooseGame() { return words("Choose the game. %@ then reads its Steam page.", {Brand::name}); }
std::string noSteamMatch(const std::string& text) {
  return words("No Steam games match “%@”.", {text});
}
// The result's flag is Steam's Linux platform.
std::string hasLinuxVersion() { return words("Has a Linux version"); }
std::string asking() { return words("Asking Steam…"); }
std::string unreachable() { return words("Couldn’t reach Steam. Check your connection and try again."); }
std::string thisMac() { return words("This computer"); }
std::string engineLine(const std::string& engine) { return words("Engine: %@", {engine}); }
std::string done() { return words("Done"); }

}  // namespace GameCheckSheetCopy

}  // namespace ombrel
