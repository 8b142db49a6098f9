// A game's removal trashes the folder the player was asked about: a folder of the player's
// moved into its name while the question showed stays where it is, whether the menus or the
// game's settings asked.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <algorithm>
#include <deque>

#include "bottles/bottle.h"
#include "library/removal_guards.h"
#include "model/model_fixture.h"
#include "platform/trash.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/menu_actions.h"
#include "ui/settings/remove_game_dialog.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// Each question answers with what the player does while it shows.
class ScriptedPresenter final : public AlertPresenter {
 public:
  using Handler = std::function<AlertAnswer(const AlertQuestion&)>;

  class Shown final : public Alert {
   public:
    Shown(ScriptedPresenter& owner, AlertQuestion question)
        : owner_(owner), question_(std::move(question)) {}
    AlertAnswer run() override {
      owner_.shown.push_back(question_);
      if (owner_.script.empty()) return AlertAnswer{question_.buttons.size() - 1, false};
      Handler next = std::move(owner_.script.front());
      owner_.script.pop_front();
      return next(question_);
    }
    bool isCurrentModal() const override { return true; }
    void abort() override {}

   private:
    ScriptedPresenter& owner_;
    AlertQuestion question_;
  };

  std::shared_ptr<Alert> make(const AlertQuestion& question) override {
    return std::make_shared<Shown>(*this, question);
  }
  void activateApplication() override {}
  void post(std::function<void()> work) override { work(); }
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds,
                                     std::function<void()>) override {
    return nullptr;
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds, std::function<void()>) override {
    return nullptr;
  }

  std::deque<Handler> script;
  std::vector<AlertQuestion> shown;
};

struct AskedCase {
  const char* name;
  enum class Asker { menu, settings };
  Asker asker;
};

void PrintTo(const AskedCase& each, std::ostream* out) { *out << each.name; }

class ConfirmedRemovalTest : public ModelTest, public ::testing::WithParamInterface<AskedCase> {
 protected:
  void SetUp() override {
    qtApp();
    auto facts = std::make_shared<Removal::HostFacts>();
    facts->home = home.path();
    facts_.emplace(Removal::HostFacts::sharedHolder(), facts);
    trash_.emplace(Trash::sharedHolder(), fakeTrash);
    model = makeLive();
    drainUntil([&] { return !model->scanning; });
    model->findUninstaller = [](const LibraryEntry&, const Bottle&, const fs::path&,
                                const Preferences&, std::stop_token) {
      return std::optional<Removal::Uninstaller>();
    };
    writeFile(item / "game.exe", "MZ");
    LibraryStore::shared()->update([](LibraryFile& file) {
      file.entries.push_back(LibraryEntry{
          .id = GameID{"user:direct"},
          .title = "Direct Game",
          .bottle = BottleID::games(),
          .launch =
              LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Games/Direct/game.exe")}),
          .processNames = {"game.exe"},
          .installDir = HostPath::inBottle("drive_c/Games/Direct"),
          .inYourGames = true});
    });
    model->librarySources.file = LibraryStore::shared()->load();
    model->rebuildLibrary();
    main->drain();
    writeFile(players / "mine.sav", "the player's");
  }

  // The player's folder takes the game folder's name; the game's own goes elsewhere.
  void swap() {
    fs::rename(item, outside / "Direct-moved");
    fs::rename(players, item);
  }

  bool inLibrary() const {
    const auto file = LibraryStore::shared()->current();
    return std::any_of(file->entries.begin(), file->entries.end(), [](const LibraryEntry& entry) {
      return entry.id.rawValue == "user:direct";
    });
  }

  TempDir home;
  TempDir held;
  TempDir outside;
  std::shared_ptr<FakeTrash> fakeTrash = std::make_shared<FakeTrash>(held.path());
  std::shared_ptr<AppModel> model;
  const fs::path item = Bottle(BottleID::games()).prefix() / "drive_c/Games/Direct";
  const fs::path players = outside / "Direct";

 private:
  std::optional<Shared<const Removal::HostFacts>::Override> facts_;
  std::optional<Shared<Trash>::Override> trash_;
};

TEST_P(ConfirmedRemovalTest, AFolderMovedInWhileTheQuestionShowedStays) {
  const std::string refused =
      "Direct changed since you confirmed, so Direct Game stays in your library.";
  std::optional<std::string> told;
  if (GetParam().asker == AskedCase::Asker::menu) {
    auto presenter = std::make_shared<ScriptedPresenter>();
    presenter->script.push_back([&](const AlertQuestion&) {
      swap();
      return AlertAnswer{0, true};
    });
    auto actions = MenuActions::make(MenuModel::of(model), presenter);
    actions->remove("user:direct", "Direct Game");
    ASSERT_TRUE(drainUntil([&] { return presenter->shown.size() >= 2 || !inLibrary(); }));
    if (presenter->shown.size() >= 2) told = presenter->shown[1].informative;
  } else {
    RemoveGameDialog::Calls calls = RemoveGameDialog::liveCalls("user:direct", model);
    bool finished = false;
    calls.finished = [&] { finished = true; };
    RemoveGameDialog dialog("Direct Game", RemoveGame::kind("user:direct", *model), calls);
    swap();
    if (dialog.trashBox()) dialog.trashBox()->setChecked(true);
    dialog.confirm();
    ASSERT_TRUE(drainUntil([&] { return finished || !dialog.working(); }));
    told = dialog.problem();
  }
  EXPECT_EQ(told, refused);
  EXPECT_TRUE(fakeTrash->trashed().empty());
  EXPECT_EQ(readFile(item / "mine.sav"), "the player's");
  EXPECT_TRUE(inLibrary());
}

INSTANTIATE_TEST_SUITE_P(Seams, ConfirmedRemovalTest,
                         ::testing::Values(AskedCase{"TheMenusQuestion", AskedCase::Asker::menu},
                                           AskedCase{"TheSettingsDialog",
                                                     AskedCase::Asker::settings}),
                         [](const ::testing::TestParamInfo<AskedCase>& each) {
                           return std::string(each.param.name);
                         });

}  // namespace
}  // namespace ombrel::testing
