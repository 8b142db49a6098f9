/*
 * Checks the snapshot of one game's row and the small values shown with it: label rows, the end of
 * a session and the main button. Most tests compare values, because a difference that equality
 * misses would leave an outdated row on screen. A filled sample row is rebuilt for each change and
 * compared with an untouched one. The button tests also show that titles pass through the shared
 * localizer, which one test replaces for its own duration.
 */
#include "core/game_item.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/localizer.h"
#include "core/session_end.h"

namespace ombrel {
namespace {

// The optionals and the label row are filled because the changes below reach into them, such as
// tip->credit and labelRows[0]; leaving those empty would be undefined behaviour. programMissing
// stays unset, so its case tests going from nothing to a value.
GameItem sampleRow() {
  GameItem row;
  row.id = "steam:440";
  row.title = "Team Fortress 2";
  row.searchTerms = {"tf2"};
  row.number = 12;
  row.origin = Origin::steam;
  row.store = Store::steam;
  row.support = Support::tuned;
  row.note = "Runs well.";
  row.tip = GameTip{.id = "tf2-tip", .text = "Use DX9.", .code = "-dxlevel 90", .credit = "A"};
  row.art = GameItem::Art::steam(440);
  row.state = GameState::installed();
  row.primary = PrimaryAction::play();
  row.inLibrary = true;
  row.playtime = 3600;
  row.lastPlayed = Date{1000};
  row.labelRows = {LabelRow{.label = "Store", .value = "Steam", .help = std::nullopt}};
  row.crossOver = CrossOverInfo{.bottle = "Games", .size = 42, .sameVolume = true};
  row.caveat = "Voice chat is off.";
  row.lastTested = TuningProfile::Tested{"2026-12-01", "0.1.0", "e1"};
  row.firstSession = false;
  row.closingSince = Date{1100};
  row.windowlessSince = Date{1200};
  row.driveNotConnected = "Games";
  row.steamAppID = 440;
  row.storesScanned = true;
  return row;
}

TEST(GameItem, AFreshRowHasScannedStoresAndNoneOfTheBuilderSetFacts) {
  const GameItem row;
  // This flag starts as true, unlike the others, so a builder has to clear it while the stores are
  // still unscanned.
  EXPECT_TRUE(row.storesScanned);
  EXPECT_FALSE(row.windowlessSince);
  EXPECT_FALSE(row.driveNotConnected);
  EXPECT_FALSE(row.steamAppID);
  EXPECT_EQ(row.art, GameItem::Art::label());
  EXPECT_FALSE(row.firstSession);
}

// Every field takes part in equality: a rebuilt snapshot that differs in any one of them
// must be published.
TEST(GameItem, EveryFieldTakesPartInEqualityAndHashing) {
  // The field name is printed on failure, since the lambda itself can't say what it changed. A
  // field added to GameItem needs a case here and, if the change reaches inside it, a value in
  // sampleRow.
  struct Case {
    const char* field;
    std::function<void(GameItem&)> change;
  };
  const Case cases[] = {
      {"id", [](GameItem& r) { r.id = "steam:570"; }},
      {"title", [](GameItem& r) { r.title = "TF2"; }},
      {"searchTerms", [](GameItem& r) { r.searchTerms.push_back("tf"); }},
      {"number", [](GameItem& r) { r.number = 13; }},
      {"origin", [](GameItem& r) { r.origin = Origin::added; }},
      {"store", [](GameItem& r) { r.store.reset(); }},
      {"support", [](GameItem& r) { r.support = Support::supported; }},
      {"note", [](GameItem& r) { r.note.reset(); }},
      {"tip", [](GameItem& r) { r.tip->credit.reset(); }},
      {"art", [](GameItem& r) { r.art = GameItem::Art::steam(441); }},
      {"state", [](GameItem& r) { r.state = GameState::missing(); }},
      {"primary", [](GameItem& r) { r.primary = PrimaryAction::disabled("Play"); }},
      {"inLibrary", [](GameItem& r) { r.inLibrary = false; }},
      {"playtime", [](GameItem& r) { r.playtime = 3601; }},
      {"lastPlayed", [](GameItem& r) { r.lastPlayed = Date{1001}; }},
      {"labelRows", [](GameItem& r) { r.labelRows[0].value = "Epic"; }},
      {"crossOver", [](GameItem& r) { r.crossOver->volume = "Games"; }},
      {"caveat", [](GameItem& r) { r.caveat.reset(); }},
      {"lastTested", [](GameItem& r) { r.lastTested->engine = "e2"; }},
      {"firstSession", [](GameItem& r) { r.firstSession = true; }},
      {"closingSince", [](GameItem& r) { r.closingSince.reset(); }},
      {"windowlessSince", [](GameItem& r) { r.windowlessSince = Date{1201}; }},
      {"driveNotConnected", [](GameItem& r) { r.driveNotConnected.reset(); }},
      {"programMissing", [](GameItem& r) { r.programMissing = "Game.exe"; }},
      {"steamAppID", [](GameItem& r) { r.steamAppID = 441; }},
      {"storesScanned", [](GameItem& r) { r.storesScanned = false; }},
  };
  const GameItem base = sampleRow();
  EXPECT_EQ(base, sampleRow());
  EXPECT_EQ(std::hash<GameItem>{}(base), std::hash<GameItem>{}(sampleRow()));
  for (const Case& c : cases) {
    // Starts afresh each time so that changes don't add up; otherwise one field that works would
    // hide a later one that equality ignores.
    GameItem changed = sampleRow();
    c.change(changed);
    EXPECT_NE(changed, base) << c.field;
    EXPECT_NE(std::hash<GameItem>{}(changed), std::hash<GameItem>{}(base)) << c.field;
  }
}

TEST(GameItem, CompatLabelsDifferingOnlyInWhetherTheyBlockPlayAreUnequal) {
  // The item's own Support type holds either a tested rating or a Compat label, hence the
  // spelled-out type. The texts are identical here, so only the final flag can tell the two apart.
  const GameItem::Support runs = GameItem::Compat{"Unlikely", "Anti-cheat.", false};
  const GameItem::Support blocks = GameItem::Compat{"Unlikely", "Anti-cheat.", true};
  EXPECT_NE(runs, blocks);
  EXPECT_NE(GameItem::Support(Support::tuned), GameItem::Support(Support::preview));
}

TEST(GameItem, ArtFromAFileComparesByItsLocation) {
  EXPECT_EQ(GameItem::Art::file("/a/cover.png"), GameItem::Art::file("/a/cover.png"));
  EXPECT_NE(GameItem::Art::file("/a/cover.png"), GameItem::Art::file("/b/cover.png"));
  // Even an app id of 0 stays Steam art, so the kind of art is compared and not just its payload.
  EXPECT_NE(GameItem::Art::steam(0), GameItem::Art::label());
}

TEST(LabelRow, IsIdentifiedByItsLabelButComparedByEveryField) {
  const LabelRow steam{.label = "Store", .value = "Steam", .help = std::nullopt};
  const LabelRow epic{.label = "Store", .value = "Epic Games", .help = std::nullopt};
  // The id is shared by both rows because it ignores the value. It can tell which row is meant but
  // not whether the row has changed; that takes the full comparison.
  EXPECT_EQ(steam.id(), epic.id());
  EXPECT_NE(steam, epic);
  LabelRow helped = steam;
  helped.help = "Where it came from.";
  EXPECT_NE(helped, steam);
}

TEST(SessionEnd, CountsAMinuteOfPlayAndLastsAQuarterOfAnHour) {
  // Both limits are in seconds: 60 is one minute and 900 is fifteen.
  EXPECT_EQ(SessionEnd::minimumPlayed, 60);
  EXPECT_EQ(SessionEnd::lifetime, 900);
  const SessionEnd end{.gameID = "steam:440", .played = 61, .ended = Date{5}};
  EXPECT_FALSE(end.offersReport);
  SessionEnd offered = end;
  offered.offersReport = true;
  EXPECT_NE(offered, end);
  EXPECT_NE(std::hash<SessionEnd>{}(offered), std::hash<SessionEnd>{}(end));
}

// Setting up a store, a disabled button and no action at all share the title "Play". The expected
// words are the untranslated keys, so this test needs the default localizer in place.
TEST(PrimaryAction, ButtonTitlesNameEachActionAndPlayForTheRest) {
  using Kind = PrimaryAction::Kind;
  const std::pair<Kind, const char*> cases[] = {
      {Kind::install, "Install"}, {Kind::bringOver, "Bring It Over"},
      {Kind::showGame, "Show"},   {Kind::locate, "Locate…"},
      {Kind::play, "Play"},       {Kind::setUpStore, "Play"},
      {Kind::disabled, "Play"},   {Kind::none, "Play"},
  };
  for (const auto& [kind, words] : cases) EXPECT_EQ(PrimaryAction::buttonTitle(kind), words);
}

// A translation table that says which keys it was asked for.
struct Translations final : Localizer {
  std::map<std::string, std::string> table;
  std::string localized(std::string_view key, std::string_view) const override {
    auto found = table.find(std::string(key));
    // A key without a translation is returned as it stands, so a gap in the table shows the
    // English word. The second argument is ignored.
    return found == table.end() ? std::string(key) : found->second;
  }
};

TEST(PrimaryAction, ButtonTitlesAreTranslated) {
  auto french = std::make_shared<Translations>();
  french->table = {{"Install", "Installer"}, {"Play", "Jouer"}};
  // The table is filled before the override starts, and the previous localizer returns when this
  // object goes out of scope, so the other tests still see English.
  const auto use = Localizer::sharedHolder().override(french);
  EXPECT_EQ(PrimaryAction::buttonTitle(PrimaryAction::Kind::install), "Installer");
  // The fallback title is translated too: an action without a title of its own becomes "Play"
  // first and is then looked up as "Jouer".
  EXPECT_EQ(PrimaryAction::buttonTitle(PrimaryAction::Kind::none), "Jouer");
}

TEST(PrimaryAction, PayloadsTakePartInEquality) {
  // The kind alone isn't enough: two set-up actions for different stores, or two disabled buttons
  // with different words, must count as different or the button would not be refreshed.
  EXPECT_NE(PrimaryAction::setUpStore(Store::steam), PrimaryAction::setUpStore(Store::epic));
  EXPECT_NE(PrimaryAction::disabled("Play"), PrimaryAction::disabled("Starting…"));
  EXPECT_NE(PrimaryAction::none(), PrimaryAction::play());
  EXPECT_EQ(std::hash<PrimaryAction>{}(PrimaryAction::disabled("Play")),
            std::hash<PrimaryAction>{}(PrimaryAction::disabled("Play")));
}

}  // namespace
}  // namespace ombrel
