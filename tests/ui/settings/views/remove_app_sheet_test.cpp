// The app removal sheet over the live model: both plans and their sizes, measured one place at
// a time with the games last; the saves lines with a gap the player must accept before the
// button works; and a failed removal that shows its message and asks again.
#include "ui/settings/remove_app_sheet.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <atomic>
#include <deque>

#include "base/app_removing.h"
#include "core/paths.h"
#include "model/model_fixture.h"
#include "platform/trash.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/kit_button.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using OmbrelRemoval::Choice;

// Answers the saves plans the test sets, and records what the removal accepted.
class FakeRemovalSaves final : public SavesCenterStandIn {
 public:
  void removalSaves(bool keepingGames, std::function<void(RemovalSaves)> done) override {
    asked.push_back(keepingGames);
    done(keepingGames ? keep : everything);
  }
  std::optional<std::string> backUpBeforeRemovingAppAccepting(
      bool, const std::optional<RemovalSaves>& given) override {
    accepted.push_back(given);
    return refusal;
  }
  RemovalSaves keep;
  RemovalSaves everything;
  std::optional<std::string> refusal;
  std::vector<bool> asked;
  std::vector<std::optional<RemovalSaves>> accepted;
};

class RemoveAppSheetTest : public testing::ModelTest {
 protected:
  RemoveAppSheetTest() {
    testing::qtApp();
    saves->everything = {.lines = {"Before anything moves, Ombrel backs up…"},
                         .gaps = {"Documents holds more files than a backup takes."},
                         .uncovered = {"Documents holds more files than a backup takes."}};
    saves->keep = {};
    setup.ports.saves = saves;
    model = makeLive();
    // The start's work ends first: its discovery reading library.json as it is written here,
    // or anything of it landing in the data root, would join what the sheet finds.
    rest(*model);
    Paths::createFolders();
    testing::writeFile(Paths::dataRoot() / "library.json", "{}");
    fs::create_directories(Paths::bottles() / "steam");
    fs::create_directories(Paths::dataRoot() / "logs");
    layout.dataRoot = Paths::dataRoot();
    layout.home = elsewhere.path() / "home";
    model->supportSeams.removalLayout = [this] {
      ++layoutAsks;
      return layout;
    };
    model->supportSeams.exit = [](int) {};
    model->supportSeams.trash = [](const FileHandle&, const std::string&, const EntryIdentity&,
                                   const fs::path&) {};
    model->supportSeams.stopBottle = [](const Bottle&, const fs::path&, const Preferences&) {};
    model->supportSeams.serverRunning = [](const Bottle&) { return false; };
  }

  // The model, and a removal of it still under way, ends before what its seams use; only
  // then is the removal called off, so none begins again for the next test.
  ~RemoveAppSheetTest() override {
    model.reset();
    AppRemoving::cancel();
  }

  std::unique_ptr<RemoveAppSheet> sheet() {
    return std::make_unique<RemoveAppSheet>(RemoveAppSheet::Inputs{
        .model = model,
        .dismiss = [this] { ++dismissed; },
        .openURL = [this](const std::string& address) { opened.push_back(address); },
        .background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
        .measure =
            [this](const fs::path& path) {
              measured.push_back(path);
              return std::int64_t(1'000'000);
            }});
  }

  void runJobs() {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
      QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
  }

  bool shows(const RemoveAppSheet& shown, const std::string& text) {
    const auto lines = shown.shownLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  std::shared_ptr<FakeRemovalSaves> saves = std::make_shared<FakeRemovalSaves>();
  std::shared_ptr<AppModel> model;
  testing::TempDir elsewhere;
  OmbrelRemoval::Layout layout;
  std::deque<std::function<void()>> jobs;
  std::vector<fs::path> measured;
  std::vector<std::string> opened;
  int dismissed = 0;
  std::atomic<int> layoutAsks = 0;
};

TEST_F(RemoveAppSheetTest, BothPlansAreMeasuredOnceEachWithTheGamesLast) {
  auto shown = sheet();
  // The plans read the disk: nothing of them is made on the main thread.
  EXPECT_EQ(layoutAsks, 0);
  EXPECT_TRUE(shows(*shown, "Looking at what Ombrel installed…"));
  EXPECT_FALSE(shown->canConfirm());
  ASSERT_FALSE(jobs.empty());
  jobs.front()();
  jobs.pop_front();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shows(*shown, "Measuring the space it frees…"));
  // The saves were planned for both choices, everything first.
  EXPECT_EQ(saves->asked, (std::vector<bool>{false, true}));
  runJobs();
  ASSERT_FALSE(measured.empty());
  EXPECT_EQ(measured.back(), Paths::bottles()) << "the games come last";
  std::set<fs::path> once(measured.begin(), measured.end());
  EXPECT_EQ(once.size(), measured.size()) << "a place shared by both plans is measured once";
  const auto lines = shown->shownLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Frees about ") && line.ends_with(" once you empty the Trash.");
  }));
  EXPECT_FALSE(shows(*shown, "Measuring…"));
  EXPECT_TRUE(shows(*shown, "Stays"));
  // Keeping the games with no saves in the app's own folder: no saves lines, and it may go.
  EXPECT_TRUE(shown->canConfirm());
  shown->resize(RemoveAppSheet::width, shown->sizeHint().height());
  testing::savePicture(*shown, "remove-app-keep-games");

  // Removing everything shows its gap: the button waits for the box.
  shown->choose(Choice::everything);
  EXPECT_TRUE(shows(*shown, "Documents holds more files than a backup takes."));
  EXPECT_TRUE(shows(*shown, "Before anything moves, Ombrel backs up…"));
  ASSERT_NE(shown->gapsBox(), nullptr);
  EXPECT_FALSE(shown->canConfirm());
  EXPECT_FALSE(shown->confirmButton()->isEnabled());
  shown->setAcceptGaps(true);
  EXPECT_TRUE(shown->canConfirm());
  shown->resize(RemoveAppSheet::width, shown->sizeHint().height());
  testing::savePicture(*shown, "remove-app-everything");
  // Another choice clears the box.
  shown->choose(Choice::keepGames);
  shown->choose(Choice::everything);
  EXPECT_FALSE(shown->acceptGaps());
}

TEST_F(RemoveAppSheetTest, AFailedRemovalShowsWhyAndAsksForTheGapsAgain) {
  saves->refusal = "Your saves changed since the list was shown, so nothing was removed.";
  auto shown = sheet();
  runJobs();
  shown->choose(Choice::everything);
  shown->setAcceptGaps(true);
  shown->confirm();
  // A second press while the first runs starts nothing.
  shown->confirm();
  EXPECT_TRUE(shown->busy());
  ASSERT_TRUE(drainUntil([&] {
    QCoreApplication::processEvents();
    return !shown->busy();
  }));
  ASSERT_EQ(saves->accepted.size(), 1u);
  ASSERT_TRUE(saves->accepted[0]);
  EXPECT_EQ(saves->accepted[0]->uncovered, saves->everything.uncovered);
  EXPECT_EQ(shown->problem(), saves->refusal);
  EXPECT_TRUE(shows(*shown, *saves->refusal));
  EXPECT_FALSE(shown->acceptGaps()) << "the new list must be accepted again";
  EXPECT_EQ(saves->asked.size(), 4u) << "the saves were planned again";
  EXPECT_FALSE(model->support->removing);
}

// A removal that left something where it was ends on the sheet: it says what stayed and why,
// Close works again, and its button quits without waiting for the cards.
TEST_F(RemoveAppSheetTest, ARemovalThatLeftSomethingEndsAndSaysWhatStayed) {
  const fs::path logs = Paths::dataRoot() / "logs";
  const TrashRefusal mounted(TrashRefusal::Reason::mountBelow, logs, logs / "mine");
  model->supportSeams.reveal = [](const std::vector<fs::path>&) {};
  model->supportSeams.trash = [&](const FileHandle&, const std::string& name, const EntryIdentity&,
                                  const fs::path&) {
    if (name == "logs") throw mounted;
  };
  int exits = 0;
  model->supportSeams.exit = [&](int) { ++exits; };
  auto shown = sheet();
  runJobs();
  ASSERT_TRUE(shown->canConfirm());
  shown->confirm();
  ASSERT_TRUE(drainUntil([&] {
    QCoreApplication::processEvents();
    return shown->finished();
  }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown->busy());
  EXPECT_TRUE(shows(*shown, "Left where it was"));
  EXPECT_TRUE(shows(*shown, OmbrelRemoval::mountedText(mounted, logs)));
  EXPECT_NE(shown->confirmButton()->text(), QStringLiteral("Moving to the Trash…"));
  EXPECT_TRUE(shown->confirmButton()->isEnabled());
  EXPECT_EQ(exits, 0) << "the player reads it first";
  shown->confirm();
  EXPECT_EQ(exits, 1);
}

TEST_F(RemoveAppSheetTest, APlanThatCantBeMadeOffersOnlyTheGuide) {
  layout.dataRoot = "/";
  auto shown = sheet();
  runJobs();
  ASSERT_TRUE(shown->planProblem());
  EXPECT_TRUE(measured.empty()) << "nothing is measured without plans";
  EXPECT_FALSE(shown->canConfirm());
  shown->cancel();
  EXPECT_EQ(dismissed, 1);
}

TEST_F(RemoveAppSheetTest, TheSupportPaneOpensTheSheet) {
  SettingsWindow::Inputs inputs;
  inputs.model = model;
  inputs.preferences = std::make_shared<UIPreferences>();
  inputs.background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  inputs.memory = std::uint64_t(16) << 30;
  SettingsWindow window(std::move(inputs));
  window.resize(680, 760);
  window.showPane(SettingsPane::support);
  auto* remove = window.findChild<KitButton*>(QStringLiteral("removeApp"));
  ASSERT_NE(remove, nullptr);
  remove->click();
  auto* presented = dynamic_cast<RemoveAppSheet*>(window.presented());
  ASSERT_NE(presented, nullptr);
  presented->cancel();
  EXPECT_EQ(window.presented(), nullptr);
}

}  // namespace
}  // namespace ombrel
