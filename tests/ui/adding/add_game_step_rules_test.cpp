/*
 * Checks the rules that turn found games, store states and support levels into the texts, symbols
 * and offers of the add-a-game steps. The rules are called directly on small hand-made items, with
 * no flow, service or queue in between. Whole sentences are compared, so a change of wording shows
 * up here, and one test swaps in German texts to see that the sentences are looked up and not
 * fixed.
 */
#include "ui/adding/add_game_step_rules.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

// otherVolume stays at its default, so a test that wants a game on another volume sets it
// afterwards.
ImportCandidateItem candidate(std::string id, std::string app, bool sameVolume) {
  ImportCandidateItem item;
  item.id = std::move(id);
  item.app = std::move(app);
  item.sameVolume = sameVolume;
  return item;
}

TEST(AddGameChooserRules, CrossOverComesFirstAndEachAppOnce) {
  // CrossOver is offered even when nothing was found, and below it stays first although the list
  // starts with Quarlo.
  EXPECT_EQ(AddGameChooserRules::bringOverApps({}), std::vector<std::string>{"CrossOver"});
  std::vector<ImportCandidateItem> found{candidate("a", "Quarlo", true),
                                         candidate("b", "CrossOver", true),
                                         candidate("c", "Quarlo", false)};
  EXPECT_EQ(AddGameChooserRules::bringOverApps(found),
            (std::vector<std::string>{"CrossOver", "Quarlo"}));
  // The app is named once, but both of its games are returned, whatever their volume.
  EXPECT_EQ(AddGameChooserRules::candidatesOf(found, "Quarlo").size(), 2u);
}

// The bring-over step's header says the copies share their data only where each chosen one
// does: a bottle on the same ext4 disk is copied whole.
TEST(AddGameChooserRules, TheBringOverHeaderSaysCopiesShareOnlyWhereTheyDo) {
  const std::string shared1 =
      "The copy shares the original’s data and takes no extra space until either changes.";
  const std::string sharedN =
      "The copies share the originals’ data and take no extra space until either changes.";
  struct Case {
    const char* name;
    std::vector<bool> shares;
    std::optional<std::string> app;
    std::string detail;
  };
  // The sentence about sharing appears only if there is at least one chosen game and each of them
  // shares: true with false drops it, and so does an empty choice. Without an app the text speaks
  // of the folder that was chosen.
  const Case cases[] = {
      {"one that shares", {true}, "CrossOver", shared1 + " CrossOver keeps its copy."},
      {"two that share", {true, true}, "CrossOver", sharedN + " CrossOver keeps its copy."},
      {"one on a disk that can't share", {false}, "CrossOver", "CrossOver keeps its copy."},
      {"one of two can't share", {true, false}, "Quarlo", "Quarlo keeps its copy."},
      {"none chosen", {}, "CrossOver", "CrossOver keeps its copy."},
      {"a folder of the player's", {true}, std::nullopt,
       shared1 + " The folder you chose keeps its copy."},
  };
  for (const Case& c : cases) {
    std::vector<ImportCandidateItem> chosen;
    // The games are CrossOver's even in the Quarlo case, so the name in the text has to come from
    // the app passed in.
    for (bool shares : c.shares) chosen.push_back(candidate("g", "CrossOver", shares));
    EXPECT_EQ(AddGameChooserRules::bringOverDetail(chosen, c.app), c.detail) << c.name;
  }
}

TEST(AddGameChooserRules, FoundTextCountsGamesAndTellsWhatCopyingCosts) {
  // Each game as a letter: "s" a copy that shares its data, "v" one on the same volume that
  // can't share (ext4), "o" one on another volume.
  struct Case {
    std::string games;
    std::string text;
  };
  // Another volume outweighs sharing: in "sos" one game of three is elsewhere, which gives "Some
  // are", while "oo" gives "They’re". In "sv" no game is elsewhere but one can't share, so neither
  // promise holds and only the count is left.
  const std::vector<Case> cases{
      {"", "No games found in CrossOver."},
      {"s", "1 game found. The copy shares the original’s data and takes no extra space."},
      {"ss", "2 games found. Copies share the originals’ data and take no extra space."},
      {"o", "1 game found. It’s on another volume, so copying it takes a while."},
      {"sos", "3 games found. Some are on another volume, so copying them takes a while."},
      {"vo", "2 games found. Some are on another volume, so copying them takes a while."},
      {"oo", "2 games found. They’re on another volume, so copying them takes a while."},
      {"v", "1 game found."},
      {"vv", "2 games found."},
      {"sv", "2 games found."},
  };
  for (const Case& c : cases) {
    std::vector<ImportCandidateItem> ofApp;
    for (char game : c.games) {
      // The letter "v" sets neither flag. Such a game is on the same volume but can't share, so
      // sameVolume here means that the copy shares its data.
      ImportCandidateItem item = candidate("x", "CrossOver", game == 's');
      item.otherVolume = game == 'o';
      ofApp.push_back(item);
    }
    EXPECT_EQ(AddGameChooserRules::foundText("CrossOver", ofApp), c.text) << c.games;
  }
}

TEST(AddGameChooserRules, TextsSpeakTheAppsLanguage) {
  const std::string name = Brand::name;
  EXPECT_EQ(AddGameChooserRules::untestedFootnote(),
            "Games " + name + " hasn’t tested may not run. They’re marked Untested.");
  EXPECT_EQ(AddGameChooserRules::dropFootnote(),
            "Tip: drop an installer or a game folder on the " + name + " window.");
  // The count and the sentence about the volume are two entries in the table, so each is
  // translated by itself and then joined. The English checks have to come before this.
  const auto german =
      testing::speak({"de"}, {{"%@ games found.", "%@ Spiele gefunden."},
                              {"They’re on another volume, so copying them takes a while.",
                               "Sie liegen auf einem anderen Laufwerk."},
                              {"Tip: drop an installer or a game folder on the %@ window.",
                               "Tipp: Zieh ein Installationsprogramm auf das Fenster von %@."}});
  ImportCandidateItem away = candidate("a", "CrossOver", false);
  away.otherVolume = true;
  EXPECT_EQ(AddGameChooserRules::foundText("CrossOver", {away, away}),
            "2 Spiele gefunden. Sie liegen auf einem anderen Laufwerk.");
  EXPECT_EQ(AddGameChooserRules::dropFootnote(),
            "Tipp: Zieh ein Installationsprogramm auf das Fenster von " + name + ".");
}

TEST(AddGameChooserRules, SymbolsAndSteamReadiness) {
  EXPECT_EQ(AddGameChooserRules::bringOverSymbol("CrossOver"), "arrow.down.doc");
  EXPECT_EQ(AddGameChooserRules::bringOverSymbol("Quarlo"), "tray.and.arrow.down");
  EXPECT_EQ(AddGameChooserRules::bringOverSymbol("Heroic"), "square.and.arrow.down.on.square");
  using State = StoreItem::State;
  // Builds a store list that holds only Steam, in the given state.
  auto with = [](State state) { return std::vector<StoreItem>{StoreItem{Store::steam, state}}; };
  EXPECT_FALSE(AddGameChooserRules::steamIsSetUp({}));
  EXPECT_FALSE(AddGameChooserRules::steamIsSetUp(with(State::notSetUp())));
  EXPECT_FALSE(AddGameChooserRules::steamIsSetUp(with(State::settingUp("setup"))));
  // Steam that needs attention is already installed, so it counts as set up, unlike one whose
  // setup is still running.
  EXPECT_TRUE(AddGameChooserRules::steamIsSetUp(with(State::needsAttention("issue"))));
  EXPECT_TRUE(AddGameChooserRules::steamIsSetUp(with(State::ready())));
  // Another store being ready says nothing about Steam.
  EXPECT_FALSE(AddGameChooserRules::steamIsSetUp(
      {StoreItem{Store::battlenet, State::ready()}}));
}

TEST(AddGameDoneRules, ExplanationFollowsTheSupportLevel) {
  const std::string untested =
      "It’s marked Untested until we’ve tried it. If it doesn’t start, Game Settings has options "
      "to try.";
  struct Case {
    std::optional<GameItem::Support> support;
    std::string text;
  };
  // No support level, a tuned one and the word "untested" in any mix of capitals all give the same
  // text, and in the last case the entry's own "Never tried." is dropped. A blocked game shows
  // only its reason, since trying other settings wouldn't help it.
  const std::vector<Case> cases{
      {std::nullopt, untested},
      {GameItem::Support{Support::tuned}, untested},
      {GameItem::Support{GameItem::Compat{"uNtEsTeD", "Never tried.", false}}, untested},
      {GameItem::Support{GameItem::Compat{"Runs", "It runs well.", false}},
       "It runs well. If it doesn’t start, Game Settings has options to try."},
      {GameItem::Support{GameItem::Compat{"Broken", "It needs anti-cheat.", true}},
       "It needs anti-cheat."},
  };
  for (const Case& c : cases) EXPECT_EQ(AddGameDoneRules::explanation(c.support), c.text);
}

TEST(AddGameDoneRules, PlayIsOfferedUnlessBlockedOrWithoutAnAction) {
  // Without a game item there is no block and no missing action to go by, so Play is offered.
  EXPECT_TRUE(AddGameDoneRules::showsPlay(nullptr));
  GameItem game;
  game.primary = PrimaryAction::play();
  EXPECT_TRUE(AddGameDoneRules::showsPlay(&game));
  game.primary = PrimaryAction::none();
  EXPECT_FALSE(AddGameDoneRules::showsPlay(&game));
  game.primary = PrimaryAction::play();
  // The action is the same one that offered Play above, so it is the blocking flag alone that
  // takes it away.
  game.support = GameItem::Compat{"Broken", "It needs anti-cheat.", true};
  EXPECT_FALSE(AddGameDoneRules::showsPlay(&game));
}

}  // namespace
}  // namespace ombrel
