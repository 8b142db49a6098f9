/*
 * Runs the card for votes that came true inside a real window, from the notes in the model to what
 * is shown, spoken and called. NotesVote holds the queue and tells its listeners of each change,
 * and Window wires the slot to it and logs the navigation calls as strings in order. Tests fill
 * the notes and games first, then call open(), which builds and shows the slot. After a click they
 * let events run and fetch the card again, because the slot may have replaced or removed it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/community/came_true_card.h"
#include "ui/community/community_views_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// The notes a vote model holds; dismissing one drops every note of its game.
class NotesVote final : public VoteModelStandIn {
 public:
  std::vector<VoteCameTrue> notes;
  std::vector<std::function<void()>> listeners;

  std::vector<VoteCameTrue> cameTrueNotes() const override { return notes; }
  // Listeners run after the notes are gone, so a slot that reads cameTrueNotes() from its listener
  // already finds the next one in front.
  void dismissCameTrue(const VoteCameTrue& note) override {
    std::erase_if(notes, [&](const VoteCameTrue& each) { return each.appID == note.appID; });
    for (const auto& listener : listeners) listener();
  }
  void onChange(std::function<void()> changed) override { listeners.push_back(std::move(changed)); }
  void add(VoteCameTrue note) {
    notes.push_back(std::move(note));
    for (const auto& listener : listeners) listener();
  }
};

const VoteCameTrue hades{1145360, "Hades", std::string("1.4")};
const VoteCameTrue portal{400, "Portal", std::nullopt};
const VoteCameTrue celeste{504230, "Celeste", std::nullopt};

// The title is just the id, so a row can only be matched to a note by its Steam app id.
GameItem row(std::string id, std::int64_t steam, bool inLibrary) {
  GameItem game;
  game.id = std::move(id);
  game.title = game.id;
  game.steamAppID = steam;
  game.inLibrary = inLibrary;
  return game;
}

// Members are destroyed in reverse order, so library and the slot inside it go before the vote,
// state, log and flag that the slot's callbacks use. Keep library below them.
struct Window {
  std::shared_ptr<NotesVote> vote = std::make_shared<NotesVote>();
  std::shared_ptr<ViewState> state = std::make_shared<ViewState>();
  std::vector<std::string> done;
  bool palette = false;
  QWidget library;
  VoteCameTrueSlot* slot = nullptr;

  Window() {
    testing::qtApp();
    library.resize(1280, 820);
    Environment::Layer still;
    // With motion reduced, tests can read the card's place after one round of events instead of
    // waiting for an animation to end.
    still.demoReduceMotion = true;
    Environment::adjust(&library, still);
  }
  void open() {
    // The callbacks capture this and read state and palette when called, so a test can change
    // either after open(). The slot isn't told of such a change.
    VoteCameTrueSlot::Calls calls;
    calls.vote = vote;
    calls.state = [this] { return std::const_pointer_cast<const ViewState>(state); };
    calls.select = [this](const std::string& id) { done.push_back("select " + id); };
    calls.goHome = [this] { done.push_back("home"); };
    calls.openVote = [this] { done.push_back("vote"); };
    calls.paletteOpen = [this] { return palette; };
    slot = new VoteCameTrueSlot(std::move(calls), &library);
    library.show();
    QApplication::processEvents();
  }
};

TEST(VoteCameTrueSlot, TheFirstNoteShowsWithHowManyWaitAndOKBringsUpTheNext) {
  Window window;
  window.vote->notes = {hades, portal};
  window.open();
  // The front note is on the card and the count covers only those behind it: two notes, so 1 more.
  VoteCameTrueNote* card = window.slot->card();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->news(), hades);
  EXPECT_EQ(card->headingText()->text(), "Your vote came true");
  EXPECT_EQ(card->detailText()->text(), CameTrueCopy::detail(hades));
  ASSERT_NE(card->moreText(), nullptr);
  EXPECT_EQ(card->moreText()->text(), "1 more vote came true.");
  EXPECT_EQ(card->showButton()->accessibleName().toStdString(), "Show Hades");
  EXPECT_EQ(window.slot->announcements(),
            std::vector<std::string>{CameTrueCopy::announcement(hades)});
  // Top trailing corner, 64 points down and 24 in from the edge.
  const QRect placed(card->mapTo(&window.library, QPoint(0, 0)), card->size());
  EXPECT_EQ(placed.top(), 64);
  // QRect::right() is the last pixel inside, hence the + 1. The edge is at 1280 - 24 = 1256, which
  // puts a 340 wide card's left side at 916.
  EXPECT_EQ(placed.right() + 1, 1280 - 24);
  EXPECT_EQ(placed.width(), 340);
  EXPECT_TRUE(testing::savePicture(window.library, "vote-came-true"));

  card->okButton()->click();
  QApplication::processEvents();
  // OK drops the Hades note and nothing else: the log stays empty. Portal is now the last one, so
  // the line with the count is absent rather than saying 0.
  card = window.slot->card();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->news(), portal);
  EXPECT_EQ(card->moreText(), nullptr);
  EXPECT_EQ(window.slot->announcements().back(), CameTrueCopy::announcement(portal));
  EXPECT_EQ(window.vote->notes, std::vector<VoteCameTrue>{portal});
  EXPECT_TRUE(window.done.empty());

  // A note that comes later only raises the count.
  window.vote->add(celeste);
  QApplication::processEvents();
  EXPECT_EQ(window.slot->card()->news(), portal);
  EXPECT_EQ(window.slot->card()->moreText()->text(), "1 more vote came true.");
  // Hades and Portal were spoken when each came to the front. Celeste is still waiting behind
  // Portal, so it adds no announcement.
  EXPECT_EQ(window.slot->announcements().size(), 2u);
}

TEST(VoteCameTrueSlot, ShowGamePrefersTheLibraryRowAndOpensTheVoteWhenNoRowHasTheGame) {
  Window window;
  window.vote->notes = {hades, portal};
  // The catalog row comes first on purpose: a plain search for the first match would pick it
  // instead of the library row.
  window.state->games = std::vector<GameItem>{row("hades-catalog", hades.appID, false),
                                              row("hades-mine", hades.appID, true)};
  window.open();
  window.slot->card()->showButton()->click();
  QApplication::processEvents();
  // The game is selected before going home. Show also uses up the note, which is why the next card
  // is Portal's.
  EXPECT_EQ(window.done, (std::vector<std::string>{"select hades-mine", "home"}));
  ASSERT_NE(window.slot->card(), nullptr);
  window.done.clear();
  window.slot->card()->showButton()->click();
  QApplication::processEvents();
  // No row has app id 400, so the vote opens instead. That was the last note, and the slot hides
  // itself along with the card.
  EXPECT_EQ(window.done, std::vector<std::string>{"vote"});
  EXPECT_TRUE(window.vote->notes.empty());
  EXPECT_EQ(window.slot->card(), nullptr);
  EXPECT_FALSE(window.slot->isVisible());
}

TEST(VoteCameTrueSlot, TheOpenPaletteHidesTheCardAndClosingItBringsItBackUnspoken) {
  Window window;
  window.vote->notes = {hades};
  window.open();
  ASSERT_NE(window.slot->card(), nullptr);
  window.palette = true;
  // The palette flag is only read while rendering, so the test has to ask for a render after each
  // change. Hiding the card leaves its note in the model.
  window.slot->render();
  EXPECT_EQ(window.slot->card(), nullptr);
  window.palette = false;
  window.slot->render();
  ASSERT_NE(window.slot->card(), nullptr);
  EXPECT_EQ(window.slot->card()->news(), hades);
  EXPECT_EQ(window.slot->announcements().size(), 1u);
}

TEST(VoteCameTrueSlot, AWaitingNoteIsSpokenAgainEachTimeTheSlotComesOnScreen) {
  Window window;
  window.vote->notes = {hades};
  window.open();
  ASSERT_EQ(window.slot->announcements().size(), 1u);
  // The list holds everything said so far, so it grows by one same sentence with each show: two
  // after the first pass, three after the second.
  for (std::size_t shows = 2; shows <= 3; ++shows) {
    window.library.hide();
    QApplication::processEvents();
    window.library.show();
    QApplication::processEvents();
    EXPECT_EQ(window.slot->announcements(),
              std::vector<std::string>(shows, CameTrueCopy::announcement(hades)));
  }
}

TEST(VoteCameTrueSlot, OnlyTheCardsShapeTakesClicksNotItsShadowBand) {
  Window window;
  window.vote->notes = {hades};
  // Made before open(), because Qt shows a parent's existing children with it but not ones added
  // later. Declared after window, so it is destroyed first and leaves its parent before the parent
  // deletes its children.
  QPushButton under("Under the band", &window.library);
  window.open();
  VoteCameTrueNote* card = window.slot->card();
  ASSERT_NE(card, nullptr);
  const QRect placed(card->mapTo(&window.library, QPoint(0, 0)), card->size());
  struct Case {
    const char* name;
    QPoint at;
    bool card;
  };
  // The points come from the card's real place. For the left one, the centre is at x 1085, and
  // 1085 - (170 + 32) = 883, which is 33 pixels outside the edge at 916. The corner point lies
  // inside the card's rectangle but outside its rounded shape.
  const Case cases[] = {
      {"the middle of the card", placed.center(), true},
      {"left of the card in the band", placed.center() - QPoint(placed.width() / 2 + 32, 0),
       false},
      {"below the card in the band", QPoint(placed.center().x(), placed.bottom() + 32), false},
      {"the card's rounded corner", placed.topLeft() + QPoint(1, 1), false},
  };
  for (const Case& c : cases) {
    // A 9 by 9 button reaches 4 pixels to each side of the point, and lower() keeps it beneath the
    // slot. It can be hit only if the slot lets the point through.
    under.setGeometry(QRect(c.at - QPoint(4, 4), QSize(9, 9)));
    under.lower();
    QWidget* hit = window.library.childAt(c.at);
    // A hit on a text or button inside the card counts as the card too.
    const bool onCard = hit && (hit == card || card->isAncestorOf(hit));
    EXPECT_EQ(onCard, c.card) << c.name;
    if (!c.card) {
      EXPECT_EQ(hit, &under) << c.name;
    }
  }
}

}  // namespace
}  // namespace ombrel
