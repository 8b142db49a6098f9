// The way a game leaves the library follows from its store, origin and where its program lies,
// and the dialog carries out exactly that way once.
#include "ui/settings/remove_game_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include "base/paths.h"
#include "core/paths.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using Kind = RemoveGame::Kind;

struct KindCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold only what
  // GoogleTest takes there: letters, digits and underscores, no spaces.
  const char* label;
  std::optional<Store> store;
  // Under the data root unless it starts with "/".
  std::string program;
  // The origin decides as much as the store does: the first and third rows both name Steam, yet
  // `Origin::imported` in place of `Origin::steam` turns the answer from ofStore into storeFiles.
  std::optional<Origin> origin;
  RemoveGame::Place place;
  bool notInstalled;
  Kind kind;
};

class RemovalKindTest : public ::testing::TestWithParam<KindCase> {
 protected:
  testing::TempDataRoot root;
};

TEST_P(RemovalKindTest, FollowsTheStoreOriginAndProgramPath) {
  const KindCase& c = GetParam();
  std::string program = c.program;
  // The join doesn't resolve "..", so those paths reach kind() just as the table writes them. An
  // empty program stays empty, because joining it would give the data root itself with a slash at
  // the end, which is another case. "/opt/games/x.exe" goes in untouched.
  if (!program.empty() && program.front() != '/') program = (Paths::dataRoot() / program).string();
  if (program.rfind("SIBLING", 0) == 0) program.clear();
  EXPECT_EQ(RemoveGame::kind(c.store, program, c.origin, c.place, c.notInstalled), c.kind);
}

// The plain place most rows share. ExternalInstallFolder turns only the false into true, and the
// same program in the same bottle goes from installed to a reference.
const RemoveGame::Place ownBottle{BottleID::games(), false};

// Rows come in near pairs, so a changed answer points at one argument. With no store the path
// decides: "bottles/steam/..." gives Steam's files although the place names the games bottle.
// "bottles/games/../../other/x.exe" comes out at "other/x.exe" under the root, and the row with
// four ".." ends two folders above the root. Both begin with the bottle's path as text, as
// "bottles/gamesmore" does, so comparing the leading characters isn't enough: the folders have to
// match as whole names.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RemovalKindTest,
    ::testing::Values(
        KindCase{"SteamGameIsUninstalledInSteam", Store::steam, "", Origin::steam, {}, false,
                 Kind::ofStore(Store::steam)},
        KindCase{"ChinaBattlenet", Store::battlenetCN, "", Origin::battlenet, {}, false,
                 Kind::ofStore(Store::battlenetCN)},
        KindCase{"BroughtOverStoreGameKeepsItsFiles", Store::steam, "", Origin::imported, {},
                 false, Kind::storeFiles(Store::steam)},
        KindCase{"StoreNoLongerHasIt", Store::steam, "", Origin::steam, {}, true,
                 Kind::notInstalled(Store::steam)},
        KindCase{"ProgramInTheSteamBottle", std::nullopt, "bottles/steam/drive_c/x.exe",
                 Origin::added, ownBottle, false, Kind::storeFiles(Store::steam)},
        KindCase{"ProgramInItsOwnBottle", std::nullopt, "bottles/games/drive_c/x.exe",
                 Origin::added, ownBottle, false, Kind::installed()},
        KindCase{"NoEntryBottle", std::nullopt, "bottles/games/drive_c/x.exe", Origin::added, {},
                 false, Kind::installed()},
        KindCase{"UnderTheDataRootOutsideItsBottle", std::nullopt, "other/x.exe", Origin::added,
                 ownBottle, false, Kind::reference()},
        KindCase{"ExternalInstallFolder", std::nullopt, "bottles/games/drive_c/x.exe",
                 Origin::added, RemoveGame::Place{BottleID::games(), true}, false,
                 Kind::reference()},
        KindCase{"EmptyProgram", std::nullopt, "", Origin::added, ownBottle, false,
                 Kind::reference()},
        KindCase{"OutsideTheDataRoot", std::nullopt, "/opt/games/x.exe", Origin::added, ownBottle,
                 false, Kind::reference()},
        // ".." climbs out of the bottle: the folder must not be taken for the game's.
        KindCase{"ClimbingOutOfTheBottle", std::nullopt, "bottles/games/../../../../tmp/x.exe",
                 Origin::added, ownBottle, false, Kind::reference()},
        KindCase{"ClimbingIntoAnotherFolderOfTheRoot", std::nullopt,
                 "bottles/games/../../other/x.exe", Origin::added, ownBottle, false,
                 Kind::reference()},
        KindCase{"SiblingOfTheBottle", std::nullopt, "bottles/gamesmore/drive_c/x.exe",
                 Origin::added, ownBottle, false, Kind::reference()}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(RemovalKindSiblingTest, AFolderBesideTheDataRootWithALongerNameIsOutside) {
  testing::TempDataRoot root;
  // The "x" is added without a slash: a root of "/tmp/r" gives
  // "/tmp/rx/bottles/games/drive_c/x.exe", which starts with the root's characters but lies beside
  // it. The table can't hold this case, since its relative paths are joined below the root.
  const std::string beside = Paths::dataRoot().string() + "x/bottles/games/drive_c/x.exe";
  EXPECT_EQ(RemoveGame::kind(std::nullopt, beside, Origin::added, ownBottle, false),
            Kind::reference());
}

class RemoveGameDialogTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget, and the fixture's constructor runs
  // ahead of every test body.
  RemoveGameDialogTest() { testing::qtApp(); }

  // The callbacks point back at this fixture, so copies of the calls given to several dialogs all
  // count in the same place. The dialogs are locals of the test bodies and so go before the
  // counters do.
  RemoveGameDialog::Calls recording() {
    RemoveGameDialog::Calls calls;
    calls.uninstallInStore = [this] { ++storeOpened; };
    // Keeps the completion instead of calling it, so a removal lasts until the test calls
    // `pending`. A later removal replaces the one kept.
    calls.remove = [this](bool trash, bool notInstalled,
                          std::function<void(std::exception_ptr)> done) {
      removals.push_back({trash, notInstalled});
      pending = std::move(done);
    };
    calls.dismiss = [this] { ++dismissed; };
    calls.finished = [this] { ++finished; };
    return calls;
  }

  int storeOpened = 0;
  int dismissed = 0;
  int finished = 0;
  // One pair for each removal asked for: the Trash choice first, then whether the game is no
  // longer installed.
  std::vector<std::pair<bool, bool>> removals;
  std::function<void(std::exception_ptr)> pending;
};

TEST_F(RemoveGameDialogTest, AStoreGameOpensItsStoreAndStaysInTheLibrary) {
  RemoveGameDialog dialog("Portal 2", Kind::ofStore(Store::steam), recording());
  EXPECT_EQ(dialog.confirmButton()->text().toStdString(), "Open Steam");
  dialog.confirm();
  EXPECT_EQ(storeOpened, 1);
  EXPECT_TRUE(removals.empty());
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(finished, 1);
}

// The three dialogs share one set of calls and no removal is ever completed here; only what each
// one asks for counts. The ticked reference gives {true, false}, the installed game gives the same
// with no box to tick, and the game that is gone gives {false, true}.
TEST_F(RemoveGameDialogTest, TheTrashChoiceGoesWithAReferenceAndAlwaysForAnInstalledGame) {
  RemoveGameDialog::Calls calls = recording();
  calls.offersTrash = true;
  RemoveGameDialog reference("Quake", Kind::reference(), calls);
  ASSERT_NE(reference.trashBox(), nullptr);
  reference.trashBox()->setChecked(true);
  reference.confirm();
  RemoveGameDialog installed("Quake", Kind::installed(), calls);
  // Only a game the library points to offers the box.
  EXPECT_EQ(installed.trashBox(), nullptr);
  installed.confirm();
  RemoveGameDialog gone("Quake", Kind::notInstalled(Store::steam), calls);
  gone.confirm();
  EXPECT_EQ(removals, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false},
                                                          {false, true}}));
}

// The look at the disk found no folder: the question says that nothing goes to the Trash, never
// that the folder goes with the saves inside.
TEST_F(RemoveGameDialogTest, WithTheFolderAbsentTheQuestionSaysNothingGoesToTheTrash) {
  RemoveGameDialog::Calls calls = recording();
  // Answers inside the call, so the question already has its final wording when the texts are
  // gathered below, with no events to run.
  calls.look = [](std::function<void(bool, bool)> answer) { answer(false, true); };
  RemoveGameDialog dialog("Quake", Kind::installed(), calls);
  std::vector<std::string> texts;
  for (QWidget* child : dialog.findChildren<QWidget*>())
    if (auto* block = dynamic_cast<TextBlock*>(child)) texts.push_back(block->text());
  EXPECT_NE(
      std::find(texts.begin(), texts.end(), RemovalQuestion::alertMessage(Kind::installed(), true)),
      texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), RemovalQuestion::alertMessage(Kind::installed())),
            texts.end());
  // An absent folder changes the wording but doesn't block the removal: the entry can still leave
  // the library.
  EXPECT_TRUE(dialog.confirmButton()->isEnabled());
}

TEST_F(RemoveGameDialogTest, AFailedRemovalStaysOpenWithItsSentenceAndRunsOnceAtATime) {
  RemoveGameDialog dialog("Quake", Kind::reference(), recording());
  dialog.confirm();
  // The first removal hasn't ended, so this press must be dropped; a second entry in `removals`
  // would mean the game is removed twice.
  dialog.confirm();
  EXPECT_EQ(removals.size(), 1u);
  EXPECT_TRUE(dialog.working());
  // The dialog shows the exception's own text as its problem, so whoever throws it has to word it
  // for the player.
  pending(std::make_exception_ptr(
      std::runtime_error("Quit Quake first. It can’t be removed while it’s running.")));
  EXPECT_FALSE(dialog.working());
  EXPECT_EQ(dialog.problem(), "Quit Quake first. It can’t be removed while it’s running.");
  EXPECT_EQ(dismissed, 0);
  EXPECT_EQ(finished, 0);
  // A failure leaves the dialog usable: the same button starts a second removal, and `pending` now
  // holds that one's completion. A null exception pointer then means success, and only then do
  // dismiss and finished run.
  dialog.confirm();
  ASSERT_EQ(removals.size(), 2u);
  pending(nullptr);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(finished, 1);
}

TEST_F(RemoveGameDialogTest, ADemoDialogOnlyCloses) {
  RemoveGameDialog::Calls calls = recording();
  calls.demo = true;
  RemoveGameDialog dialog("Quake", Kind::installed(), calls);
  dialog.confirm();
  EXPECT_TRUE(removals.empty());
  EXPECT_EQ(dismissed, 1);
  // Unlike the store game above, which both closes and finishes, a demo doesn't report an end, so
  // the caller isn't told that a game has left.
  EXPECT_EQ(finished, 0);
}

}  // namespace
}  // namespace ombrel
