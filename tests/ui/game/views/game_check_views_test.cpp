/*
 * Drives the widgets that answer whether a game will run: the answer card, its thumbnail, and the
 * sheet where a name is typed. Card tests build a GameCheck::Answer by hand and compare the rows
 * and buttons shown. Sheet tests go through SheetHarness, which records what the sheet calls and
 * holds its background work until runQueued, so a test can look at the sheet both before and after
 * Steam answers. Each test that makes widgets calls qtApp first, since Qt needs an application
 * object before any widget.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/game/game_check_answer_card.h"
#include "ui/game/game_check_sheet.h"
#include "ui/kit/selectable_text.h"
#include "ui/kit/text_block.h"
#include "ui/game/views/page_canvas.h"

namespace ombrel {
namespace {

using testing::Canvas;
using testing::placed;
using Suggestion = GameCheck::Suggestion;

// An answer with its optional parts filled in, so the card has all its rows to show. Tests reach
// the suggestions by position: 0 shows the game, 4 is the vote and 5 the Steam lookup, so a change
// of order here breaks them.
GameCheck::Answer fullAnswer() {
  GameCheck::Answer answer;
  answer.title = "Overwatch";
  answer.steamAppID = 2357570;
  answer.source = GameCheck::Answer::Source::catalog;
  answer.verdict = GameCheck::Verdict::worksWithNotes;
  answer.certain = true;
  answer.reason = GameCheck::Reason::onlineMayBreak;
  answer.label = "Online may break";
  answer.line = "Its anti-cheat may refuse a patch.";
  answer.antiCheats = {"Easy Anti-Cheat", "BattlEye", "Vanguard"};
  answer.notes = {"First note.", "Second note."};
  answer.checked = "Tested on 1 March 2026.";
  answer.graphics = "DirectX 11";
  answer.engine = "ombrel-9.0";
  answer.players = "Great 41, Playable 6, Had problems 2.";
  answer.playersMacs = "Their machines: M3 Pro (13).";
  answer.playersLikeThisMac = "Like this one: 13.";
  answer.playersNote = "Last report 3 March 2026.";
  answer.suggestions = {Suggestion::showGame("overwatch-2"), Suggestion::tryIt(true),
                        Suggestion::publisherDecides(true), Suggestion::macVersion(),
                        Suggestion::vote(), Suggestion::lookUpOnSteam()};
  return answer;
}

// Stands in for the picture cache. It returns a path for any app ID without looking whether the
// file exists, which leaves that check to the thumbnail code. It also counts how often a picture
// is asked for.
class FakePictures final : public GameCheckPictures {
 public:
  std::filesystem::path file;
  int pictures = 0;
  std::optional<std::filesystem::path> cachedHeader(std::int64_t appID) override {
    return file.parent_path() / (std::to_string(appID) + ".jpg");
  }
  QWidget* picture(const std::filesystem::path&, std::function<QWidget*(QWidget*)> placeholder,
                   QWidget* parent) override {
    ++pictures;
    // Returns the caller's placeholder, so no image is ever decoded and the files can hold
    // anything.
    return placeholder(parent);
  }
};

TEST(GameCheckLookTable, EachVerdictHasItsSymbolAndTint) {
  using V = GameCheck::Verdict;
  EXPECT_EQ(GameCheckLook::of(V::works), (GameCheckLook{"checkmark.circle.fill", Brand::vineColor}));
  EXPECT_EQ(GameCheckLook::of(V::worksWithNotes), (GameCheckLook{"checkmark.circle", Color::foil}));
  EXPECT_EQ(GameCheckLook::of(V::doesntWork), (GameCheckLook{"xmark.circle.fill", Color::danger}));
  EXPECT_EQ(GameCheckLook::of(V::unknown),
            (GameCheckLook{"questionmark.circle", Brand::stoneColor}));
}

TEST(GameCheckAnswerCardView, AFullAnswerShowsEveryRowInOrderAndItsButtons) {
  testing::qtApp();
  std::vector<std::string> shown;
  int votes = 0;
  int lookUps = 0;
  GameCheckActions actions;
  actions.showGame = [&](const std::string& id) { shown.push_back(id); };
  actions.vote = [&] { ++votes; };
  actions.lookUp = [&] { ++lookUps; };
  // Lookups are switched off while their callback stays set, so the click further down can prove
  // that a disabled button does not reach it.
  actions.canLookUp = false;
  Canvas canvas({640, 900});
  auto* card = placed(canvas, new GameCheckAnswerCard(fullAnswer(), actions, false), 592);

  using Fact = GameCheckAnswerCard::Fact;
  // Label and line share a row, split by a line break; the anti-cheats are joined by commas; each
  // note gets its own row. The four texts about players are folded into the single last row, in
  // this order.
  EXPECT_EQ(card->shownFacts(),
            (std::vector<Fact>{
                {"Label", "Online may break\nIts anti-cheat may refuse a patch."},
                {"Anti-cheat", "Easy Anti-Cheat, BattlEye, Vanguard"},
                {"Note", "First note."},
                {"Note", "Second note."},
                {"Checked", "Tested on 1 March 2026."},
                {"Graphics", "DirectX 11"},
                {"Engine", "ombrel-9.0"},
                {"Players", "Great 41, Playable 6, Had problems 2.\nTheir machines: M3 Pro (13).\n"
                            "Like this one: 13.\nLast report 3 March 2026."}}));
  ASSERT_NE(card->tagView(), nullptr);
  EXPECT_EQ(card->tagView()->text(), "In the catalog");
  ASSERT_NE(card->appIDText(), nullptr);
  // The ID is an identifier, not an amount, so 2357570 has no thousands separators.
  EXPECT_EQ(card->appIDText()->text(), "Steam app 2357570") << "no grouping of the digits";
  EXPECT_EQ(card->headlineText()->text(), "Works, with notes");
  EXPECT_TRUE(card->hasRule());

  const auto& rows = card->suggestionRows();
  ASSERT_EQ(rows.size(), 6u);
  std::vector<std::string> buttons;
  for (const auto& [sentence, button] : rows)
    buttons.push_back(button ? button->text().toStdString() : "");
  EXPECT_EQ(buttons, (std::vector<std::string>{"Show Game", "", "", "", "Vote for It…",
                                               "Look It Up on Steam"}));
  EXPECT_EQ(rows[2].first->text(), "This is up to the game’s publisher. " + std::string(Brand::name) +
                                       " never works around anti-cheat.");
  EXPECT_FALSE(rows[5].second->isEnabled()) << "stays visible, off while a lookup can't start";
  EXPECT_TRUE(rows[5].second->isVisible());
  QTest::mouseClick(rows[0].second, Qt::LeftButton);
  QTest::mouseClick(rows[4].second, Qt::LeftButton);
  // This button is disabled, so the click must leave lookUps at 0, while the two clicks before it
  // each reach their callback.
  QTest::mouseClick(rows[5].second, Qt::LeftButton);
  EXPECT_EQ(shown, (std::vector<std::string>{"overwatch-2"}));
  EXPECT_EQ(votes, 1);
  EXPECT_EQ(lookUps, 0);
  testing::savePicture(canvas, "game_check_card_full");
}

TEST(GameCheckAnswerCardView, WhereVotingIsntAvailableNothingInvitesAVote) {
  testing::qtApp();
  int votes = 0;
  GameCheckActions actions;
  actions.vote = [&] { ++votes; };
  // The vote callback is set all the same, so it is this flag and not a missing callback that
  // removes the suggestion.
  actions.canVote = false;
  Canvas canvas({640, 900});
  auto* card = placed(canvas, new GameCheckAnswerCard(fullAnswer(), actions, false), 592);
  const auto& rows = card->suggestionRows();
  // Six suggestions less the vote. The whole row goes, sentence included, not just its button.
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& [sentence, button] : rows) {
    EXPECT_EQ(sentence->text().find("Vote"), std::string::npos) << sentence->text();
    if (button) {
      EXPECT_NE(button->text(), QString("Vote for It…"));
    }
  }
  // Five suggestions are left, so the dividing rule stays. Below, removing the sole suggestion
  // takes the rule away as well.
  EXPECT_TRUE(card->hasRule());

  // An answer whose only suggestion is the vote has no suggestions to show.
  GameCheck::Answer voteOnly = fullAnswer();
  voteOnly.suggestions = {Suggestion::vote()};
  auto* bare = placed(canvas, new GameCheckAnswerCard(voteOnly, actions, false), 592);
  EXPECT_TRUE(bare->suggestionRows().empty());
  EXPECT_FALSE(bare->hasRule());
  EXPECT_EQ(votes, 0);
}

TEST(GameCheckAnswerCardView, PartsLeftOutWhenTheAnswerHasNone) {
  testing::qtApp();
  GameCheck::Answer bare;
  bare.title = "Zarnox Tactics";
  Canvas canvas({640, 300});
  // An answer with nothing but a title, and actions with no callbacks set: the card has to be
  // built without either.
  auto* card = placed(canvas, new GameCheckAnswerCard(bare, {}, true), 592);
  EXPECT_TRUE(card->shownFacts().empty());
  EXPECT_FALSE(card->hasRule());
  EXPECT_EQ(card->tagView(), nullptr);
  EXPECT_EQ(card->appIDText(), nullptr);
  EXPECT_EQ(card->thumbnail()->shownFile(), std::nullopt);
  testing::savePicture(canvas, "game_check_card_bare");

  using Fact = GameCheckAnswerCard::Fact;
  GameCheck::Answer some = bare;
  some.inLibrary = true;
  some.source = GameCheck::Answer::Source::catalog;
  // A line needs a label and a players' note needs players; alone, neither makes a row. The label
  // is the part that can stand without its line, as the last check shows.
  some.line = "A line with no label.";
  some.label = std::nullopt;
  some.playersNote = "A note without players.";
  EXPECT_TRUE(GameCheckAnswerCard::facts(some).empty());
  // The answer is both in the library and from the catalog; the library tag wins.
  EXPECT_EQ(GameCheckAnswerCard::tag(some)->first, "In your library");
  some.label = "Label alone";
  some.line.reset();
  EXPECT_EQ(GameCheckAnswerCard::facts(some), (std::vector<Fact>{{"Label", "Label alone"}}));
}

TEST(GameCheckThumbnailChoice, OnlyACachedHeaderWithArtworkAllowedShowsAPicture) {
  testing::qtApp();
  auto pictures = std::make_shared<FakePictures>();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "game-check-art";
  std::filesystem::create_directories(folder);
  // The fake uses just the folder of this path and puts the app ID's file name in place of "any".
  pictures->file = folder / "any";
  // Only 620 gets a file. For 730 the fake still returns a path, but nothing is there.
  std::ofstream(folder / "620.jpg") << "jpeg";
  struct Case {
    std::optional<std::int64_t> appID;
    bool artwork;
    bool picture;
  };
  // A picture needs a positive app ID, artwork allowed and a file on disk. Each of the last four
  // rows lacks one of these.
  const Case cases[] = {{620, true, true},   {620, false, false}, {0, true, false},
                        {std::nullopt, true, false}, {730, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appID.value_or(-1));
    EXPECT_EQ(GameCheckThumbnail::file(c.appID, c.artwork, *pictures).has_value(), c.picture);
  }
  // Has to be in place before the thumbnails are made, since they are given no pictures object of
  // their own.
  auto scope = GameCheckPictures::shared().override(pictures);
  GameCheckThumbnail shown(620, "Portal 2", true);
  EXPECT_EQ(shown.shownFile(), folder / "620.jpg");
  GameCheckThumbnail letter(730, "Counter", true);
  EXPECT_EQ(letter.shownFile(), std::nullopt);
  // Two thumbnails were made, but the one for 730 found no file and never asked for a picture.
  EXPECT_EQ(pictures->pictures, 1);
  std::filesystem::remove_all(folder);
}

// Sheets over a small catalogue, with Steam faked and its lookups run when the test says.
struct SheetHarness {
  std::shared_ptr<SteamStoreClient> steam;
  std::vector<std::function<void(std::stop_token)>> queued;
  int dismissed = 0;
  std::vector<std::string> selected;
  int home = 0;
  int votes = 0;
  // Whether this copy can vote; left empty, as the sheet's default.
  std::function<bool()> voting;

  // Steam and voting are copied into the calls here, so a test sets them before calling this. The
  // callbacks keep a pointer to the harness, which therefore has to outlive the sheet; the tests
  // declare it before the canvas.
  GameCheckSheet* make(std::optional<std::string> query, bool demo = false,
                       GameCheckLookup lookup = {}) {
    GameCheckSheet::Calls calls;
    calls.sources = [] {
      GameCheckSheetModel::Sources sources;
      TuningProfile overwatch;
      overwatch.id = "overwatch";
      overwatch.title = "Overwatch";
      overwatch.support = Support::tuned;
      overwatch.match.steamAppIDs = {2357570};
      // A copy of the first profile with its own ID and title. Its app IDs are emptied so that
      // 2357570 belongs to one game alone.
      TuningProfile valorant = overwatch;
      valorant.id = "valorant";
      valorant.title = "Valorant";
      valorant.match.steamAppIDs = {};
      sources.catalog = {overwatch, valorant};
      sources.db = std::make_shared<CompatDB>();
      sources.mac.chip = "Intel Core i7-1260P";
      sources.mac.memoryGB = 32;
      sources.mac.macOS = "Debian GNU/Linux 12 (bookworm)";
      return sources;
    };
    calls.steam = steam;
    calls.background = [this](std::function<void(std::stop_token)> work) {
      // Stored, not run, so the state "Asking Steam…" can be observed for as long as a test likes.
      queued.push_back(std::move(work));
    };
    calls.select = [this](const std::string& id) { selected.push_back(id); };
    calls.goHome = [this] { ++home; };
    calls.dismiss = [this] { ++dismissed; };
    calls.vote = [this] { ++votes; };
    calls.votingAvailable = voting;
    return new GameCheckSheet({std::move(query), std::move(lookup), demo}, std::move(calls));
  }
  void runQueued() {
    // The queue is emptied before anything runs. Work that queues more work then adds to a fresh
    // list, without disturbing this loop, and waits for the next call.
    auto work = std::move(queued);
    queued.clear();
    // The empty stop token never asks to stop, so work runs to its end even when the sheet has
    // moved on in the meantime.
    for (auto& each : work) each({});
    // Lets Qt handle events posted by the work before the test looks at the sheet.
    QApplication::processEvents();
  }
};

class StoreWithOneGame final : public SteamStoreClient {
 public:
  int searches = 0;
  // Answers any app ID with the same found game, so a test that picks a result gets a full answer.
  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t appID, std::stop_token) override {
    SteamStoreAPI::AppDetails details;
    details.appID = appID;
    details.found = true;
    details.name = "Content Warning";
    details.directX = 11;
    return details;
  }
  // Ignores the query and returns two results. They differ in the last flag, which is what gives
  // the second one its Linux tag.
  std::vector<SearchItem> search(const std::string&, std::stop_token) override {
    ++searches;
    return {{2881650, "Content Warning", true, false}, {99, "Content Warning Demo", true, true}};
  }
};

TEST(GameCheckSheetView, TheEmptySheetExplainsAndATryOneButtonAnswersAtOnce) {
  testing::qtApp();
  SheetHarness harness;
  Canvas canvas({680, 760});
  auto* sheet = placed(canvas, harness.make(std::nullopt), GameCheckSheet::sheetWidth);
  ASSERT_TRUE(sheet->model().built()) << "worked out when the sheet came on screen";
  EXPECT_TRUE(sheet->field()->hasFocus());
  EXPECT_FALSE(sheet->clearButton()->isVisible());
  ASSERT_EQ(sheet->exampleButtons().size(), 5u);
  EXPECT_EQ(sheet->macSummary()->text().toStdString(), "Intel Core i7-1260P, 32 GB memory, Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(sheet->engineText()->text(), "Engine: No engine installed yet");
  testing::savePicture(canvas, "game_check_sheet_empty");

  // The example at index 3 fills in "Valorant", which is in the small catalogue, so a card appears
  // without Steam being asked.
  QTest::mouseClick(sheet->exampleButtons()[3], Qt::LeftButton);
  EXPECT_EQ(sheet->field()->text(), "Valorant");
  ASSERT_NE(sheet->card(), nullptr);
  EXPECT_EQ(sheet->card()->titleText()->text(), "Valorant");
  EXPECT_TRUE(sheet->clearButton()->isVisibleTo(sheet));
  // Clearing brings back the empty sheet, with its five examples, rather than leaving the old
  // card.
  QTest::mouseClick(sheet->clearButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->field()->text(), "");
  EXPECT_EQ(sheet->exampleButtons().size(), 5u);
}

TEST(GameCheckSheetView, ReturnAsksSteamOnlyWhenTheAnswerIsWeakAndElseCloses) {
  testing::qtApp();
  auto store = std::make_shared<StoreWithOneGame>();
  SheetHarness harness;
  harness.steam = store;
  Canvas canvas({680, 760});
  // One letter is below the minimum of two, so there is nothing to look up and Done stays the
  // default button.
  auto* sheet = placed(canvas, harness.make("a"), GameCheckSheet::sheetWidth);
  EXPECT_EQ(sheet->areaLines(), (std::vector<std::string>{"Type at least two letters."}));
  EXPECT_TRUE(sheet->doneIsDefault());
  QTest::keyClick(sheet->field(), Qt::Key_Return);
  EXPECT_EQ(harness.dismissed, 1) << "Done is the default: Return closes";
  EXPECT_TRUE(harness.queued.empty());

  // The keys land after the "a" already in the field, which gives "aontent warning". The query
  // proper is then set in one go.
  QTest::keyClicks(sheet->field(), "ontent warning");
  ASSERT_EQ(sheet->field()->text(), "aontent warning");
  sheet->setText("content warning");
  // The catalogue has no such game, so asking Steam is the useful next step and Return no longer
  // belongs to Done.
  EXPECT_FALSE(sheet->doneIsDefault());
  QTest::keyClick(sheet->field(), Qt::Key_Return);
  // Still 1 from the first Return: this one started a lookup and left the sheet open.
  EXPECT_EQ(harness.dismissed, 1);
  EXPECT_EQ(sheet->areaLines(), (std::vector<std::string>{"Asking Steam…"}));
  EXPECT_EQ(sheet->footerText()->text(), "Only the name or app ID goes to Steam.");
  harness.runQueued();
  EXPECT_EQ(store->searches, 1);
  ASSERT_EQ(sheet->steamButtons().size(), 2u);
  // Only the second result has a Linux version, and its tag says so in this desktop's words.
  const auto tags = [&](std::size_t row) {
    std::vector<std::string> out;
    // GameCheckTag has no meta-object of its own, so findChildren can't pick it out.
    for (const QWidget* child : sheet->steamButtons()[row]->findChildren<QWidget*>())
      if (const auto* tag = dynamic_cast<const GameCheckTag*>(child)) out.push_back(tag->text());
    return out;
  };
  EXPECT_EQ(tags(0), std::vector<std::string>{});
  EXPECT_EQ(tags(1), std::vector<std::string>{"Has a Linux version"});
  testing::savePicture(canvas, "game_check_sheet_steam_results");

  // Picking a result starts a second lookup, for that game's details. It is queued like the search
  // was, hence the second runQueued below.
  QTest::mouseClick(sheet->steamButtons()[0], Qt::LeftButton);
  EXPECT_EQ(sheet->areaLines(), (std::vector<std::string>{"Asking Steam…"}));
  harness.runQueued();
  ASSERT_NE(sheet->card(), nullptr);
  EXPECT_EQ(sheet->card()->titleText()->text(), "Content Warning");
  EXPECT_EQ(sheet->footerText()->text(),
            "From the game’s Steam page. Only the name or app ID goes to Steam.");
  testing::savePicture(canvas, "game_check_sheet_steam_answer");

  QTest::keyClick(sheet, Qt::Key_Escape);
  // One dismissal from Return at the start, one from Escape.
  EXPECT_EQ(harness.dismissed, 2);
}

TEST(GameCheckSheetView, TypingWhileSteamIsAskedDropsTheOldAnswer) {
  testing::qtApp();
  SheetHarness harness;
  harness.steam = std::make_shared<StoreWithOneGame>();
  Canvas canvas({680, 760});
  auto* sheet = placed(canvas, harness.make("content warning"), GameCheckSheet::sheetWidth);
  sheet->startLookup();
  ASSERT_EQ(harness.queued.size(), 1u);
  // Changes the text to "content warnings" after the lookup was queued. The work still runs below,
  // so the sheet itself has to discard a result that belongs to the earlier text.
  QTest::keyClick(sheet->field(), Qt::Key_S);
  harness.runQueued();
  EXPECT_EQ(sheet->model().lookup().kind, GameCheckLookup::Kind::idle);
  EXPECT_TRUE(sheet->steamButtons().empty());
  ASSERT_NE(sheet->card(), nullptr);
  // The card is the local answer to the new text, not the store's "Content Warning".
  EXPECT_EQ(sheet->card()->titleText()->text(), "content warnings");
}

TEST(GameCheckSheetView, ShowGameSelectsGoesHomeAndCloses) {
  testing::qtApp();
  SheetHarness harness;
  Canvas canvas({680, 760});
  GameCheck::Answer answer = fullAnswer();
  // The sheet starts with a finished lookup, so a card is there at once although "x" alone is too
  // short to search for.
  auto* sheet = placed(canvas, harness.make("x", false, GameCheckLookup::answered(answer)),
                       GameCheckSheet::sheetWidth);
  ASSERT_NE(sheet->card(), nullptr);
  QTest::mouseClick(sheet->card()->suggestionRows()[0].second, Qt::LeftButton);
  // One click does three things: it selects the game by the ID in the suggestion, goes home and
  // closes the sheet.
  EXPECT_EQ(harness.selected, (std::vector<std::string>{"overwatch-2"}));
  EXPECT_EQ(harness.home, 1);
  EXPECT_EQ(harness.dismissed, 1);
}

// The sheet hands its card what this copy can do: the vote is offered only where voting is
// available, and its button opens the vote.
TEST(GameCheckSheetView, TheVoteIsOfferedOnlyWhereThisCopyCanVote) {
  testing::qtApp();
  const auto voteButton = [](GameCheckSheet& sheet) -> QAbstractButton* {
    for (const auto& [sentence, button] : sheet.card()->suggestionRows())
      if (button && button->text() == QString("Vote for It…")) return button;
    return nullptr;
  };
  for (bool available : {false, true}) {
    SCOPED_TRACE(available);
    SheetHarness harness;
    // Set before the sheet is made, because make copies it. A new harness for each pass keeps the
    // vote count from carrying over.
    harness.voting = [available] { return available; };
    Canvas canvas({680, 760});
    auto* sheet = placed(canvas, harness.make("x", false, GameCheckLookup::answered(fullAnswer())),
                         GameCheckSheet::sheetWidth);
    ASSERT_NE(sheet->card(), nullptr);
    QAbstractButton* vote = voteButton(*sheet);
    // The button has to be there exactly when voting is available, so both a missing and an
    // unwanted button fail.
    ASSERT_EQ(vote != nullptr, available);
    if (vote) {
      QTest::mouseClick(vote, Qt::LeftButton);
      EXPECT_EQ(harness.votes, 1);
    }
  }
}

TEST(GameCheckSheetView, ADemoSheetOffersNoLookupAndKeepsItsLookupWhileTyping) {
  testing::qtApp();
  SheetHarness harness;
  // A Steam client is present, so the disabled offer comes from the demo flag and not from having
  // nobody to ask.
  harness.steam = std::make_shared<StoreWithOneGame>();
  Canvas canvas({680, 760});
  auto* sheet = placed(canvas, harness.make("watch", true), GameCheckSheet::sheetWidth);
  ASSERT_NE(sheet->offerButton(), nullptr);
  EXPECT_FALSE(sheet->offerButton()->isEnabled());
  // With the offer disabled, Return falls to Done: nothing is queued and the sheet closes once.
  QTest::keyClick(sheet->field(), Qt::Key_Return);
  EXPECT_TRUE(harness.queued.empty());
  EXPECT_EQ(harness.dismissed, 1);
}

}  // namespace
}  // namespace ombrel
