// Game page facts: built from the library, read off the main thread, kept for at most eight
// games, with only the newest load of a game allowed to write.
#include "model/game_page_facts.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "base/own_folders.h"
#include "base/paths.h"
#include "compat/program_stamps.h"
#include "engine/engine_features.h"
#include "graphics/shader_cache.h"
#include "model/app_model.h"
#include "platform/own_folder.h"
#include "stores/steam_screenshots.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Loads the facts of a game's page on a worker and lets only the latest request for that game
// publish them. loadGamePage gathers the input and takes a ticket, the worker reads, and
// applyGamePage checks the ticket back on the main thread before it replaces the published map.
// The counter and the ticket map are shared by all models in the process and have no lock, so
// tickets must be issued, checked and pruned on the main thread.
std::int64_t serial = 0;
// The map is allocated once and never deleted, so it stays usable while other statics are
// destroyed at exit.
std::map<std::string, std::int64_t>& latest() {
  static auto* tickets = new std::map<std::string, std::int64_t>();
  return *tickets;
}

GamePageFacts readFacts(const GamePageInput& input) {
  return GamePageReader::read(input, Paths::sessionLogs(), Paths::logs() / "frames",
                              ProgramStamps::store());
}

}  // namespace

std::int64_t GamePageTickets::issue(const std::string& gameID) {
  // One counter serves all games, so tickets also order games against each other. If A, B and A
  // load in turn they get 1, 2 and 3: A's ticket 1 is stale, and A counts as newer than B. The
  // first ticket is 1, which leaves 0 for a game without one.
  latest()[gameID] = ++serial;
  return serial;
}

bool GamePageTickets::isCurrent(std::int64_t ticket, const std::string& gameID) {
  const auto found = latest().find(gameID);
  return found != latest().end() && found->second == ticket;
}

std::map<std::string, GamePageFacts> GamePageTickets::prune(
    std::map<std::string, GamePageFacts> facts, std::ptrdiff_t keeping) {
  if (static_cast<std::ptrdiff_t>(facts.size()) <= keeping) return facts;
  std::vector<std::pair<std::int64_t, std::string>> order;
  for (const auto& [id, page] : facts) {
    const auto found = latest().find(id);
    order.emplace_back(found == latest().end() ? 0 : found->second, id);
  }
  // Newest ticket first. With tickets a=5, b=9 and none for c, keeping 2 retains b and a.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::map<std::string, GamePageFacts> kept;
  for (std::ptrdiff_t i = 0; i < keeping && i < static_cast<std::ptrdiff_t>(order.size()); ++i) {
    // Extracting moves the map node, so the facts aren't copied. The ids in order are copies and
    // stay valid.
    auto node = facts.extract(order[static_cast<std::size_t>(i)].second);
    kept.insert(std::move(node));
  }
  return kept;
}

void pruneNewest(const fs::path& folder, std::size_t keeping) {
  // Listed and pruned through the folder held open: a link in its place is never followed.
  std::error_code error;
  // Create::no means a missing folder ends the pruning here instead of being made.
  const std::optional<FileHandle> held = Paths::ownFolder(folder, OwnFile::Create::no, error);
  if (!held) return;
  std::vector<std::pair<std::int64_t, std::string>> files;
  for (OwnFile::FolderEntry& entry : OwnFile::entries(*held)) {
    if (entry.kind != OwnFile::FolderEntry::Kind::file) continue;
    files.emplace_back(entry.modifiedNanoseconds, std::move(entry.name));
  }
  if (files.size() <= keeping) return;
  // Newest first; files with the same time are ordered by name, and the greater name is kept.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  // With 32 files and keeping at 30, indexes 30 and 31 are deleted. The error isn't checked, so
  // one failed deletion doesn't end the loop.
  for (std::size_t i = keeping; i < files.size(); ++i) OwnFile::removeAt(*held, files[i].second, error);
}

std::vector<std::string> AppModel::exes(const Game& game) { return GamePageInput::exesOf(game); }

bool AppModel::hasPlayed(const std::string& gameID) const {
  // A recorded total above 0 seconds is enough; a total of 0 or none falls through to the playtime
  // records.
  if (auto found = playtime->seconds.find(gameID);
      found != playtime->seconds.end() && found->second > 0)
    return true;
  const auto entry = PlaytimeRecords::shared()->entry(gameID);
  return entry && entry->played();
}

std::optional<Date> AppModel::lastPlayed(const std::string& gameID) const {
  const auto entry = PlaytimeRecords::shared()->entry(gameID);
  return entry ? entry->lastPlayed : std::nullopt;
}

GamePageInput AppModel::gamePageInput(const Game& game, bool recordProgram) const {
  GamePageInput input;
  input.gameID = game.id.rawValue;
  input.exes = exes(game);
  input.program = game.programURL();
  input.lastSeen = lastPlayed(input.gameID);
  input.recordProgram = recordProgram;
  if (auto source = SteamScreenshots::source(game))
    input.screenshots = SteamScreenshotSource{.userdata = source->userdata, .appID = source->appID};
  const std::set<std::string> names = engineFeatures();
  const EngineFeatures features(std::vector<std::string>(names.begin(), names.end()));
  if (features.hasPipelineCache()) {
    const fs::path cache = ShaderCache::folder(game, features);
    // The cache folder goes into the input only if it is found to be this game's own, judged
    // against the library's games and which of them have been played. Otherwise cacheRoot stays
    // unset.
    if (GamePageReader::ownsCache(cache, game, library->games(), [this](std::string_view id) {
          return hasPlayed(std::string(id));
        })) {
      input.cacheRoot = cache;
    }
  }
  return input;
}

void AppModel::loadGamePage(const std::string& gameID, bool recordProgram) {
  assertMain();
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  // Everything that needs the library or the playtime is gathered here on the main thread, so the
  // worker handles only values.
  GamePageInput input = gamePageInput(*game, recordProgram);
  // The ticket is taken before the worker starts, so the order of the requests decides and not the
  // order in which the reads finish.
  const std::int64_t ticket = GamePageTickets::issue(input.gameID);
  auto read = readGamePage ? readGamePage : readFacts;
  spawn([weak = weak_from_this(), main = setup_.main, input = std::move(input), ticket,
         read](std::stop_token stop) {
    GamePageFacts facts = read(input);
    // A stopped load writes nothing, yet its ticket stays the newest, so an older load of the same
    // game can't write either.
    if (stop.stop_requested()) return;
    main->post([weak, facts = std::move(facts), ticket]() mutable {
      if (auto model = weak.lock()) model->applyGamePage(std::move(facts), ticket);
    });
  });
}

void AppModel::reloadGamePages() {
  // The ids are copied first, so the loop that starts the loads doesn't walk the published map.
  std::vector<std::string> ids;
  for (const auto& [id, facts] : *gamePages) ids.push_back(id);
  for (const std::string& id : ids) loadGamePage(id, false);
}

void AppModel::applyGamePage(GamePageFacts facts, std::int64_t ticket) {
  assertMain();
  if (!GamePageTickets::isCurrent(ticket, facts.gameID)) return;
  // Facts equal to the published ones end here, without setting the map again.
  if (auto found = gamePages->find(facts.gameID);
      found != gamePages->end() && found->second == facts)
    return;
  std::map<std::string, GamePageFacts> pages = *gamePages;
  const std::string id = facts.gameID;
  pages.insert_or_assign(id, std::move(facts));
  // A ninth game brings the map back to eight. The one dropped has the oldest ticket, which can be
  // the page just added if the other eight were requested later.
  if (pages.size() > GamePageTickets::kept)
    pages = GamePageTickets::prune(std::move(pages), GamePageTickets::kept);
  gamePages.set(std::move(pages));
}

void AppModel::refreshGamePageAfterPlay(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  loadGamePage(gameID, false);
  std::weak_ptr<AppModel> weak = weak_from_this();
  // The second load takes a newer ticket, so a first read that is still under way by then is
  // discarded.
  after(std::chrono::seconds(GamePageTickets::secondReadSeconds), [weak, gameID] {
    if (auto model = weak.lock()) model->loadGamePage(gameID, false);
  });
  spawn([](std::stop_token) {
    pruneNewest(Paths::logs() / "frames", GamePageTickets::frameSummariesKept);
  });
}

void AppModel::recordProgramStamp(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  // The path is worked out on the main thread; a game without a program has nothing to stamp.
  const std::optional<fs::path> program = game->programURL();
  if (!program) return;
  spawn([program = *program, gameID](std::stop_token) {
    ProgramStamps::record(program, gameID, ProgramStamps::store());
  });
}

}  // namespace ombrel
