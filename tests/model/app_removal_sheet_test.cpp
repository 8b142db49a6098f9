// What Remove Ombrel's sheet is told once the removal ran: every item that stayed, whether the
// removal knows why it stayed or not, and nothing that went.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "base/app_removing.h"
#include "core/layout_marker.h"
#include "core/paths.h"
#include "model/app_removal.h"
#include "model_fixture.h"
#include "platform/trash.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using OmbrelRemoval::Choice;
using OmbrelRemoval::Group;
using OmbrelRemoval::Layout;

// A live model whose removal goes to a fake Trash and ends through a seam, with three files
// of the app's own outside the data root.
class RemovalSheetTest : public ModelTest {
 protected:
  void SetUp() override {
    model = makeLive();
    // The start's work ends first: its discovery reading library.json as it is written here,
    // or anything of it landing in the data root, would join what the removal finds.
    rest(*model);
    Paths::createFolders();
    writeFile(Paths::dataRoot() / "library.json", "{}");
    writeFile(Paths::dataRoot() / Paths::layoutMarkerName, "");
    layout.dataRoot = Paths::dataRoot();
    layout.home = elsewhere.path() / "home";
    layout.ownFiles = {
        {goes, Group::settings}, {refused, Group::settings}, {late, Group::settings}};
    for (const auto& own : layout.ownFiles) writeFile(own.url, "{}");
    model->supportSeams.removalLayout = [this] { return layout; };
    model->supportSeams.trash = [this](const FileHandle& folder, const std::string& name,
                                       const EntryIdentity& checked, const fs::path& item) {
      trash.moveToTrash(folder, name, checked, item);
    };
    model->supportSeams.reveal = [this](const std::vector<fs::path>& items) { revealed = items; };
    model->supportSeams.exit = [this](int status) {
      std::scoped_lock guard(lock);
      exitStatus = status;
    };
    model->supportSeams.serverRunning = [](const Bottle&) { return false; };
  }
  // The model, and a removal of it still under way, ends before what its seams use; only
  // then is the removal called off, so none begins again for the next test.
  void TearDown() override {
    model.reset();
    AppRemoving::cancel();
  }

  std::optional<int> exited() {
    std::scoped_lock guard(lock);
    return exitStatus;
  }

  std::shared_ptr<AppModel> model;
  TempDir elsewhere;
  // Trashed as planned.
  const fs::path goes = elsewhere.path() / "config/preferences.json";
  // The Trash refuses it: it stays, and the removal has no sentence of why.
  const fs::path refused = elsewhere.path() / "config/window.json";
  // Absent when the sheet was shown and made since: it stays, with its reason.
  const fs::path late = elsewhere.path() / "config/keys.json";
  Layout layout;
  FakeTrash trash{elsewhere.path() / "trash"};
  std::mutex lock;
  std::optional<int> exitStatus;
  std::vector<fs::path> revealed;
};

TEST_F(RemovalSheetTest, TheSheetTellsEveryItemThatStayedWithItsReasonOrWhereItIs) {
  fs::remove(late);
  const std::optional<OmbrelRemoval::Plan> shown = model->removalPlan(Choice::keepGames).plan;
  ASSERT_TRUE(shown);
  writeFile(late, "the player's");
  trash.failFor(refused);
  model->removeApp(
      Choice::keepGames, std::nullopt, [](std::optional<std::string>) {}, shown);
  ASSERT_TRUE(drainUntil([&] { return !model->removalLeft.empty() || exited().has_value(); }));
  EXPECT_FALSE(exited()) << "the sheet is read before the process ends";

  const std::vector<fs::path> trashed = trash.trashed();
  EXPECT_NE(std::find(trashed.begin(), trashed.end(), goes), trashed.end());
  EXPECT_THAT(revealed, ::testing::UnorderedElementsAre(refused, late));
  EXPECT_THAT(model->removalLeft,
              ::testing::UnorderedElementsAre(
                  late.lexically_normal().string() +
                      " wasn’t there when you confirmed, so it stays where it is.",
                  refused.lexically_normal().string() + " stays where it is."));
  for (const std::string& line : model->removalLeft)
    EXPECT_EQ(line.find(goes.filename().string()), std::string::npos) << line;
  EXPECT_TRUE(fs::exists(refused));
  EXPECT_EQ(readFile(late), "the player's");

  model->endRemovedApp();
  EXPECT_EQ(exited(), 0);
}

}  // namespace
}  // namespace ombrel::testing
