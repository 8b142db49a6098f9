// The game rows of the last view-state build, each with the game and the inputs it was made
// from, by game id. A rebuild makes anew only the rows of games whose game or inputs changed,
// and all of them when a fact every row reads changed (the engine features the support words
// read, the compatibility database, the artwork setting, the disk-use report, the
// translations, the calendar day).
// The store scan's flag is only carried by the rows: its change is set on the kept ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "compat/compat_db.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/game_item.h"
#include "core/localizer.h"
#include "engine/engine_features.h"
#include "library/disk_usage.h"
#include "model/view/build_context.h"
#include "model/view/game_list.h"
#include "model/view/game_rows.h"

namespace ombrel {

class GameRowCache {
 public:
  // Starts a build: the kept rows go when a fact every row reads differs from the last build's.
  // `library` numbers the library the games come from; while it is the last build's, each
  // game is the one its kept row was made from, and only the inputs are compared. `games` is
  // that library: the rows point at its games instead of copying them, so it is held until
  // the next build ends.
  // `notices` counts the model's change notices: while the library and that count are the
  // last build's, every input of each game is too, and the inputs are not read at all.
  // `removal` tells of games that left the library since the last build when that is all
  // that changed in it: the library the last build was numbered with and the ids that went.
  // Every other game then equals the one its kept row was made from, one place earlier for
  // each game gone before it.
  struct Removal {
    std::uint64_t from = 0;
    const std::set<std::string>* ids = nullptr;
  };
  void begin(const ViewState::Context& context, const GameLibrary& games,
             std::optional<std::uint64_t> library = {}, std::optional<std::uint64_t> notices = {},
             std::optional<Removal> removal = {});
  // Room for this many rows, so a first build of a large library never rehashes.
  void reserve(std::size_t count) { rows_.reserve(count); }
  // The game's row: the kept one when the game and its inputs equal those it was made from,
  // else a new one, kept in its place. The game is one of the library begun with.
  const GameItem& row(const Game& game, const ViewState::Context& context);
  // The build's rows in this order, which are rows this build asked for: the last list when
  // no row was made anew and the order is the last one's, so an unchanged build copies none.
  GameList list(const std::vector<const GameItem*>& order);
  // The order the last list was handed out in, while this build asked for the last build's
  // rows in the last build's order and made none anew: sorting them again gives it back.
  const std::vector<const GameItem*>* lastOrder();
  // Whether `a` goes before `b` in the list, ties left to their places in the library.
  using Before = bool (*)(const GameItem& a, const GameItem& b);
  // The build's rows in the list's order worked out from the last list, while this build
  // asked for the same games in the same places (but for those a removal took out) and made
  // only a few rows anew: those leave their places and go in again where `before` puts them.
  // None when it can't be.
  std::optional<std::vector<const GameItem*>> reordered(Before before);
  // Ends the build: the rows of games it did not ask for go.
  void end();
  void clear();

  // Rows kept, rows the last build made anew, and rows its list copied from the list before.
  std::size_t size() const { return rows_.size(); }
  std::size_t made() const { return made_; }
  std::size_t copied() const { return copied_; }
  // Rows the last build's list moved within the list before the last, as a removal shifts them.
  std::size_t moved() const { return moved_; }

 private:
  struct Entry {
    // In the library of the build that last asked for the row.
    const Game* game = nullptr;
    GameRows::Inputs inputs;
    // The row: in the last list handed out, or in `fresh` while it is made or changed and not
    // yet listed.
    const GameItem* row = nullptr;
    GameItem fresh;
    // The build that last asked for the row.
    std::uint64_t askedIn = 0;
    // Which pass of `list` last placed the row, and where.
    std::uint64_t listedIn = 0;
    std::size_t listedAt = 0;
    // Where the row stands in the two lists handed out last, by the list's number (slot
    // number % 2), and the list whose build last made or changed the row.
    struct Place {
      std::uint64_t list = 0;
      std::size_t at = 0;
    };
    Place places[2]{};
    std::uint64_t changedIn = 0;
    // The listed row this build's `fresh` replaces, to tell whether anything changed.
    const GameItem* was = nullptr;
    // The game's place in the library of the build that last asked for the row.
    std::size_t place = 0;
  };
  // What the rows' inputs read of the model, as the last build saw it.
  struct Sources;
  struct DropSources {
    void operator()(Sources* sources) const;
  };
  // What every row reads of the context.
  struct Shared {
    // Only those the rows read: an engine landing with others keeps every row.
    EngineFeatures features;
    EngineFeatures factsFeatures;
    std::shared_ptr<const CompatDB> compatDB;
    bool steamArtwork = false;
    bool storesScanned = false;
    std::optional<DiskUsage::Report> diskUsage;
    std::string timeZone;
    // The words of the rows come from it; held, so a newer one is never taken for it.
    std::shared_ptr<const Localizer> localizer;
    // The build's calendar day: the day words of the rows count from it.
    std::optional<std::int64_t> day;
  };

  // Whether the entry kept at a place is of the game now at that place.
  static bool samePlace(const Entry& entry, const Game& game);
  // The entry's row in its own `fresh`, so it can be changed without touching a listed row.
  GameItem& own(Entry& entry);
  // Points each entry at its row in the list just handed out, numbered `number` (0: the
  // last list kept).
  void placeRows(std::vector<Entry*>& entries, std::uint64_t number);
  bool sameShared(const ViewState::Context& context, const std::shared_ptr<const Localizer>& words,
                  const std::optional<std::int64_t>& day) const;

  std::unordered_map<std::string, Entry> rows_;
  // The games the rows point at, and until the build ends those of the build before it.
  std::optional<GameLibrary> games_;
  std::optional<GameLibrary> lastGames_;
  std::optional<Shared> shared_;
  std::size_t made_ = 0;
  std::size_t copied_ = 0;
  std::size_t moved_ = 0;
  // Numbers the builds, and counts the kept rows this build asked for: when it asked for all
  // of them, none has to go.
  std::uint64_t build_ = 0;
  std::size_t asked_ = 0;
  // The library of the last build, and whether this build's is the same one.
  std::optional<std::uint64_t> library_;
  bool sameLibrary_ = false;
  // The ids a removal took out of the last build's library to make this one's, and how many
  // of the last build's places the rows asked for so far stepped over for them.
  const std::set<std::string>* removed_ = nullptr;
  std::size_t skipped_ = 0;
  // The kept row for the game asked for at `place`, found at its place in the last build.
  Entry* atPlace(std::size_t place, const Game& game);
  // The notice count of the last build, and whether this build's is the same with the same
  // library and the same shared facts.
  std::optional<std::uint64_t> notices_;
  bool sameInputs_ = false;
  // The store scan's flag differs from the last build's, so the kept rows take the new one.
  bool restamp_ = false;
  // The games whose inputs may differ from the last build's, from what changed in the
  // sources since; every game when unset.
  std::optional<std::set<std::string>> touched_;
  std::unique_ptr<Sources, DropSources> sources_;
  // Records this build's sources, and which games' entries in them changed since the last.
  std::optional<std::set<std::string>> touchedSince(const ViewState::Context& context);
  // The rows of the last build by their place in the library, and the place of the next row
  // asked for: while the library is the last build's, each game is found at its place
  // without hashing its id.
  std::vector<Entry*> byPlace_;
  std::vector<Entry*> nextByPlace_;
  // The last list handed out, the rows it was asked for in (each pointing into it), and the
  // entry of each of its places. Rows live once: kept in the list the snapshots share.
  GameList list_;
  // The list handed out before it, numbered one less: once no snapshot holds it, its rows of
  // games that changed in neither list move into the next list instead of being copied.
  GameList spare_;
  std::uint64_t listNumber_ = 0;
  std::vector<const GameItem*> listOrder_;
  std::vector<Entry*> listEntries_;
  // The entries whose rows this build made or changed, by their row.
  std::unordered_map<const GameItem*, Entry*> fresh_;
  std::uint64_t listed_ = 0;
};

}  // namespace ombrel
