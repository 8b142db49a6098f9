/*
 * Checks what a candidate derives from its source and kind: the labels of its list row, the pieces
 * of its slug, and its equality and hash. The label and value tests build candidates through one
 * helper that fixes the remaining fields, so a differing result comes from the source, the kind or
 * a field the test changes itself. The slug tests call a static function and need no candidate.
 */
#include "library/adding/import_candidate.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Source = ImportCandidate::Source;
using Kind = ImportCandidate::Kind;

ImportCandidate candidate(Source source, Kind kind, std::string title = "Game") {
  ImportCandidate made{"",   std::move(title), std::move(source),  std::move(kind), 42,
                       true, std::nullopt,     GameID{"steam:10"}, {"game.exe"}};
  // Set after construction because source has been moved from by then; the key is read from the
  // candidate that now owns it.
  made.id = made.source.key() + ":steam:10";
  return made;
}

// The manifest lies in steamapps, two levels above the game's folder, as in a Steam library.
Kind steamKind() {
  return Kind::steamGame(10, "/p/drive_c/Steam/steamapps/common/Game",
                         "/p/drive_c/Steam/steamapps/appmanifest_10.acf");
}

// One source and kind with the texts, key and store they must yield; an empty optional means the
// row shows no such line.
struct LabelCase {
  const char* name;
  Source source;
  Kind kind;
  std::string app;
  std::string bottle;
  std::optional<std::string> note;
  std::optional<std::string> foundIn;
  std::string key;
  Store store;
};

TEST(ImportCandidateLabels, EverySourceAndKind) {
  const std::vector<LabelCase> cases = {
      {"crossover", Source::crossOver("Steam Bottle"), steamKind(), "CrossOver", "Steam Bottle",
       std::nullopt, std::nullopt, "crossover:Steam Bottle", Store::steam},
      {"quarlo steam", Source::quarlo("/home/u/Velmorin"), steamKind(), "Quarlo", "Steam",
       "Shaders are rebuilt on first play.", std::nullopt, "quarlo", Store::steam},
      {"quarlo china", Source::quarlo("/home/u/Velmorin"),
       Kind::battlenetGame("wow", "/q/WoW", BattlenetRegion::china), "Quarlo", "Battle.net (China)",
       "Shaders are rebuilt on first play.", std::nullopt, "quarlo", Store::battlenetCN},
      {"folder without app or trail", Source::folder(std::nullopt, {}, "/games/My Prefix"),
       steamKind(), "My Prefix", "My Prefix", std::nullopt, std::nullopt, "folder:/games/My Prefix",
       Store::steam},
      {"folder with a shortened trail",
       Source::folder(std::nullopt, {"Heroic", "\u2026", "Game"}, "/h/Prefixes/Game"),
       Kind::battlenetGame("Pro", "/h/Overwatch", BattlenetRegion::global), "Heroic", "Game",
       std::nullopt, "Heroic \u203A \u2026 \u203A Game", "folder:/h/Prefixes/Game",
       Store::battlenet},
      {"folder whose app was named", Source::folder("Whisky", {"Bottles", "Game"}, "/w/Game"),
       steamKind(), "Whisky", "Game", std::nullopt, "Bottles \u203A Game", "folder:/w/Game",
       Store::steam},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportCandidate made = candidate(c.source, c.kind);
    EXPECT_EQ(made.source.appName(), c.app);
    EXPECT_EQ(made.bottleLabel(), c.bottle);
    EXPECT_EQ(made.note(), c.note);
    EXPECT_EQ(made.foundIn(), c.foundIn);
    EXPECT_EQ(made.source.key(), c.key);
    // isFolder must agree with the alternative the variant really holds, so the expectation comes
    // from the case itself and not from another column.
    EXPECT_EQ(made.source.isFolder(), std::holds_alternative<Source::Folder>(c.source.value));
    EXPECT_EQ(made.store(), c.store);
    EXPECT_EQ(made.folder(), c.kind.folder());
    const ImportCandidateItem row = made.item();
    // The whole row is compared at once, so a value put in the wrong field fails too; "Game", 42
    // and true are the fixed values from candidate().
    EXPECT_EQ(row, (ImportCandidateItem{made.id, "Game", c.app, c.bottle, 42, true, c.store, c.note,
                                        c.foundIn, false}));
  }
}

TEST(ImportCandidateLabels, AFolderPrefixWrittenWithATrailingSlashIsNamedByItsFolder) {
  // A std::filesystem path that ends in a slash has an empty filename, so taking the last name
  // without care would give an empty label here.
  const ImportCandidate made =
      candidate(Source::folder(std::nullopt, {}, "/games/Pfx/"), steamKind());
  EXPECT_EQ(made.bottleLabel(), "Pfx");
  EXPECT_EQ(made.source.appName(), "Pfx");
}

TEST(ImportCandidateSlug, AsciiLettersAndDigitsStayEverythingElseIsAHyphen) {
  // Seven characters give seven pieces: the space and both accented letters each become a hyphen,
  // and neighbouring hyphens are not merged.
  EXPECT_EQ(ImportCandidate::slugPieces("Café 2é"),
            (std::vector<std::string>{"C", "a", "f", "-", "-", "2", "-"}));
  // One piece per scalar, not per byte: a four-byte emoji is one hyphen.
  EXPECT_EQ(ImportCandidate::slugPieces("a\U0001F600b:"),
            (std::vector<std::string>{"a", "-", "b", "-"}));
  EXPECT_TRUE(ImportCandidate::slugPieces("").empty());
}

TEST(ImportCandidateValue, EveryFieldCountsInEqualityAndHash) {
  const ImportCandidate base = candidate(Source::crossOver("B"), steamKind());
  ImportCandidate withReport = base;
  // An empty report is still a report: the optional now holds a value, which must differ from
  // none.
  withReport.compat = CompatReport{};
  EXPECT_NE(base, withReport);
  ImportCandidate otherRegion =
      candidate(Source::crossOver("B"), Kind::battlenetGame("wow", "/f", BattlenetRegion::global));
  ImportCandidate china = otherRegion;
  // Changes only the region inside the kind's variant, so equality has to look into the
  // alternative and not just at which one it is.
  std::get<Kind::BattlenetGame>(china.kind.value).region = BattlenetRegion::china;
  EXPECT_NE(otherRegion, china);

  // Five values go in, but base appears twice, so four remain.
  const std::unordered_set<ImportCandidate> set = {base, withReport, base, otherRegion, china};
  EXPECT_EQ(set.size(), 4u);
  EXPECT_EQ(std::hash<ImportCandidate>{}(base),
            std::hash<ImportCandidate>{}(ImportCandidate(base)));
  // The same text in two kinds of source must not hash alike, so the alternative has to take part
  // in the hash.
  EXPECT_NE(std::hash<Source>{}(Source::crossOver("x")), std::hash<Source>{}(Source::quarlo("x")));
}

}  // namespace
}  // namespace ombrel
