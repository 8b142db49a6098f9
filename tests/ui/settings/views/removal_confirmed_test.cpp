// A game's removal trashes the folder the player was asked about: a folder of the player's
// moved into its name while the question showed stays where it is, whether the menus or the
// game's settings asked, and whether the question found the game's folder there or nothing.
// The question's look at the disk runs away from the main thread.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <thread>

#include "bottles/bottle.h"
#include "library/removal_guards.h"
#include "model/model_fixture.h"
#include "platform/trash.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/menu_actions.h"
#include "ui/settings/remove_game_dialog.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// Each question answers with what the player does while it shows.
class ScriptedPresenter final : public AlertPresenter {
 public:
  using Handler = std::function<AlertAnswer(const AlertQuestion&)>;

  // Keeps a reference to the presenter and its own copy of the question, so the presenter must
  // outlive the alert.
  class Shown final : public Alert {
   public:
    Shown(ScriptedPresenter& owner, AlertQuestion question)
        : owner_(owner), question_(std::move(question)) {}
    AlertAnswer run() override {
      // Recorded before the handler runs, so a handler or a waiting test already finds this
      // question in the list.
      owner_.shown.push_back(question_);
      // With no script left the last button is pressed and the box stays clear; for two buttons
      // that is index 1.
      if (owner_.script.empty()) return AlertAnswer{question_.buttons.size() - 1, false};
      Handler next = std::move(owner_.script.front());
      // Taken off before it runs, so a question raised from inside the handler gets the next entry
      // and not this one again.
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
  // A wait runs `pump` with what tells that it ended.
  std::shared_ptr<MainLoopWait> makeWait() override {
    struct Wait final : MainLoopWait {
      explicit Wait(ScriptedPresenter& presenter) : owner(presenter) {}
      void run() override {
        // A wait that has already ended must not pump. The predicate holds the flag by shared
        // pointer, so it stays valid even if it is kept longer than the wait.
        if (!*ended && owner.pump) owner.pump([flag = ended] { return *flag; });
      }
      void end() override { *ended = true; }
      ScriptedPresenter& owner;
      std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    };
    return std::make_shared<Wait>(*this);
  }
  void activateApplication() override {}
  // From any thread, onto the test's main queue when it has one.
  void post(std::function<void()> work) override {
    // Without a queue the work runs at once, on whatever thread posted it.
    if (main)
      main->post(std::move(work));
    else
      work();
  }
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds,
                                     std::function<void()>) override {
    // No timer is started, so nothing that depends on one ever fires in these tests.
    return nullptr;
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds, std::function<void()>) override {
    return nullptr;
  }

  std::deque<Handler> script;
  std::function<void(std::function<bool()> ended)> pump;
  std::shared_ptr<ManualMainQueue> main;
  std::vector<AlertQuestion> shown;
};

struct AskedCase {
  const char* name;
  enum class Asker { menu, settings };
  Asker asker;
  // The game's folder is there when the question is formed; else nothing is.
  bool gameFolderThere = true;
  // The message expected after the answer. RemovalLookTest does not read it.
  std::string told;
};

void PrintTo(const AskedCase& each, std::ostream* out) { *out << each.name; }

class ConfirmedRemovalTest : public ModelTest, public ::testing::WithParamInterface<AskedCase> {
 protected:
  void SetUp() override {
    qtApp();
    facts->home = home.path();
    // The overrides are in place before the live model is made, so its start already meets the
    // test's facts and Trash.
    facts_.emplace(Removal::HostFacts::sharedHolder(), facts);
    // The menus work out the game's kind from where its files lie, as the app sets them to.
    kind_.emplace(RemovalQuestion::liveKind(), std::make_shared<RemovalQuestion::LiveKind>(
                                                   [](const std::string& id, AppModel& live) {
                                                     return RemoveGame::kind(id, live);
                                                   }));
    trash_.emplace(Trash::sharedHolder(), fakeTrash);
    model = makeLive();
    // The model's first scan ends before the game is written to the library, so the two cannot
    // overlap.
    drainUntil([&] { return !model->scanning; });
    // No uninstaller is ever found, which leaves the game's folder as what the removal has to deal
    // with.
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
    // The store was changed behind the model's back. The model needs the file loaded again and the
    // library rebuilt before it can find the game by its id.
    model->librarySources.file = LibraryStore::shared()->load();
    model->rebuildLibrary();
    main->drain();
    // The player's folder is also called Direct but lies outside the bottle; this file tells it
    // from the game's folder once it has taken the name.
    writeFile(players / "mine.sav", "the player's");
  }

  // The player's folder takes the game folder's name; the game's own goes elsewhere.
  void swap() {
    fs::rename(item, outside / "Direct-moved");
    fs::rename(players, item);
  }

  // Asks the store and not the model, so it reports what the library file holds.
  bool inLibrary() const {
    const auto file = LibraryStore::shared()->current();
    return std::any_of(file->entries.begin(), file->entries.end(), [](const LibraryEntry& entry) {
      return entry.id.rawValue == "user:direct";
    });
  }

  std::shared_ptr<Removal::HostFacts> facts = std::make_shared<Removal::HostFacts>();
  TempDir home;
  TempDir held;
  TempDir outside;
  // Built from the held folder's path, so it must stay declared after it; members are initialised
  // in the order they are declared.
  std::shared_ptr<FakeTrash> fakeTrash = std::make_shared<FakeTrash>(held.path());
  std::shared_ptr<AppModel> model;
  const fs::path item = Bottle(BottleID::games()).prefix() / "drive_c/Games/Direct";
  const fs::path players = outside / "Direct";

 private:
  // Declared after the objects they put in place, so the overrides are let go of first at the end.
  std::optional<Shared<const Removal::HostFacts>::Override> facts_;
  std::optional<Shared<Trash>::Override> trash_;
  std::optional<Shared<RemovalQuestion::LiveKind>::Override> kind_;
};

TEST_P(ConfirmedRemovalTest, AFolderMovedInWhileTheQuestionShowedStays) {
  const AskedCase& c = GetParam();
  // Nothing at the game folder's name when the question is formed.
  if (!c.gameFolderThere) fs::rename(item, outside / "Direct-gone");
  const auto moveIn = [&] {
    // The name has to be free first, because a rename onto a folder with files in it fails.
    // Afterwards the path reads the same, but the folder behind it is the player's.
    if (c.gameFolderThere) fs::rename(item, outside / "Direct-moved");
    fs::rename(players, item);
  };
  // Stays empty when no second alert comes up, which then fails the comparison with the expected
  // message.
  std::optional<std::string> told;
  if (c.asker == AskedCase::Asker::menu) {
    auto presenter = std::make_shared<ScriptedPresenter>();
    presenter->main = main;
    presenter->pump = [&](std::function<bool()> ended) { drainUntil(ended); };
    // Runs while the question is up: the folders change, and only then is the answer given, the
    // first button with the box ticked.
    presenter->script.push_back([&](const AlertQuestion&) {
      moveIn();
      return AlertAnswer{0, true};
    });
    auto actions = MenuActions::make(MenuModel::of(model), presenter);
    actions->remove("user:direct", "Direct Game");
    // The second condition is the wrong outcome. Waiting for it too lets the checks below report a
    // game that was removed, instead of the wait running out.
    ASSERT_TRUE(drainUntil([&] { return presenter->shown.size() >= 2 || !inLibrary(); }));
    if (presenter->shown.size() >= 2) told = presenter->shown[1].informative;
  } else {
    RemoveGameDialog::Calls calls = RemoveGameDialog::liveCalls("user:direct", model);
    bool finished = false;
    // Takes the place of the live callback, so the wait below also ends if the removal goes
    // through when it should not.
    calls.finished = [&] { finished = true; };
    RemoveGameDialog dialog("Direct Game", RemoveGame::kind("user:direct", *model), calls);
    // The look settles which folder the question is about, so the player's folder may only move in
    // once it is done.
    ASSERT_TRUE(drainUntil([&] { return !dialog.looking(); }));
    moveIn();
    // The box may be missing, as when the look found no folder to offer; the removal is confirmed
    // all the same.
    if (dialog.trashBox()) dialog.trashBox()->setChecked(true);
    dialog.confirm();
    ASSERT_TRUE(drainUntil([&] { return finished || !dialog.working(); }));
    told = dialog.problem();
  }
  EXPECT_EQ(told, c.told);
  EXPECT_TRUE(fakeTrash->trashed().empty());
  // Read through the game's path: the player's file is there only if the folder that moved in was
  // left alone.
  EXPECT_EQ(readFile(item / "mine.sav"), "the player's");
  EXPECT_TRUE(inLibrary());
}

// "Direct" is the folder's name and "Direct Game" the title in the library.
const std::string changed =
    "Direct changed since you confirmed, so Direct Game stays in your library.";
const std::string absent =
    "Direct wasn’t there when you confirmed, so Direct Game stays in your library.";

INSTANTIATE_TEST_SUITE_P(
    Seams, ConfirmedRemovalTest,
    ::testing::Values(
        AskedCase{"TheMenusQuestion", AskedCase::Asker::menu, true, changed},
        AskedCase{"TheSettingsDialog", AskedCase::Asker::settings, true, changed},
        AskedCase{"TheMenusQuestionFoundNothing", AskedCase::Asker::menu, false, absent},
        AskedCase{"TheSettingsDialogFoundNothing", AskedCase::Asker::settings, false, absent}),
    [](const ::testing::TestParamInfo<AskedCase>& each) { return std::string(each.param.name); });

// A game added in place, whose folder the look asks the computer's owner of: the owner's
// answer is held as a stalled drive would hold it. The question waits for the look without
// holding the main thread, and the look never runs on it.
class RemovalLookTest : public ConfirmedRemovalTest {
 protected:
  void SetUp() override {
    ConfirmedRemovalTest::SetUp();
    // Lies outside the bottle, which is why the entry below names it with external paths.
    writeFile(addedInPlace / "game.exe", "MZ");
    LibraryStore::shared()->update([&](LibraryFile& file) {
      file.entries.push_back(
          LibraryEntry{.id = GameID{"user:inplace"},
                       .title = "In Place",
                       .bottle = BottleID::games(),
                       .launch = LaunchMethod::direct(
                           {.exe = HostPath::external((addedInPlace / "game.exe").string())}),
                       .processNames = {"game.exe"},
                       .installDir = HostPath::external(addedInPlace.string()),
                       .inYourGames = true});
    });
    model->librarySources.file = LibraryStore::shared()->load();
    model->rebuildLibrary();
    main->drain();
    facts->user = ::getuid();
    // The facts object is the one the base SetUp put in the shared holder, so setting the hook
    // here reaches the removal's look.
    facts->owner = [this](const fs::path&) -> std::optional<uid_t> {
      // A call on the main thread is noted and let through. Blocking it would hang the test, since
      // the same thread has to let the look go.
      if (std::this_thread::get_id() == mainThread) {
        askedOnMain = true;
      } else if (!entered.exchange(true)) {
        lookHeld.set_value();
        released.wait();
      }
      return ::getuid();
    };
  }
  void TearDown() override {
    // A test that stopped early may leave the look waiting on its thread. The flag keeps an
    // already fulfilled promise from being set twice.
    if (!let) release.set_value();
  }
  void letGo() {
    let = true;
    release.set_value();
  }

  TempDir games;
  const fs::path addedInPlace = games / "In Place";
  const std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<bool> askedOnMain = false;
  std::atomic<bool> entered = false;
  std::promise<void> lookHeld;
  std::promise<void> release;
  // Shared and taken once here, so the thread being held only waits on it and never touches the
  // promise.
  std::shared_future<void> released = release.get_future().share();
  bool let = false;
};

TEST_P(RemovalLookTest, TheQuestionWaitsForTheLookWithoutHoldingTheMainThread) {
  auto presenter = std::make_shared<ScriptedPresenter>();
  presenter->main = main;
  // A promise gives out its future only once, so it is fetched here and used by whichever asker
  // runs.
  std::future<void> holding = lookHeld.get_future();
  // While the look is held the main thread goes on, and nothing can be confirmed yet.
  const auto whileHeld = [&](const std::function<void()>& nothingConfirmed) {
    ASSERT_FALSE(askedOnMain) << "the disk was looked at on the main thread";
    // Waits until the look has really begun; before that, an absent question would prove nothing.
    // The limit turns a look that never starts into a failure.
    ASSERT_EQ(holding.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    bool ran = false;
    // Work posted and run now shows that the main queue still moves while the look is stuck.
    main->post([&] { ran = true; });
    main->drain();
    EXPECT_TRUE(ran);
    nothingConfirmed();
    letGo();
  };
  if (GetParam().asker == AskedCase::Asker::menu) {
    // The menu waits inside remove, so the checks have to run from the pump. Only after them is
    // the look let go and the queue drained until the wait ends.
    presenter->pump = [&](std::function<bool()> ended) {
      whileHeld([&] { EXPECT_TRUE(presenter->shown.empty()) << "asked before the look answered"; });
      drainUntil(ended);
    };
    auto actions = MenuActions::make(MenuModel::of(model), presenter);
    actions->remove("user:inplace", "In Place");
    // Nothing is scripted, so this question gets the last button with its box clear.
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].checkBox, RemovalQuestion::trashFolderTitle());
  } else {
    RemoveGameDialog dialog("In Place", RemoveGame::kind("user:inplace", *model),
                            RemoveGameDialog::liveCalls("user:inplace", model));
    // The dialog does not wait in its constructor: it is already up and looking, so the checks can
    // run straight from the test.
    whileHeld([&] {
      EXPECT_TRUE(dialog.looking());
      EXPECT_FALSE(dialog.confirmButton()->isEnabled());
      // Called past the disabled button, to show that confirm itself refuses while the look is
      // under way.
      dialog.confirm();
      EXPECT_FALSE(dialog.working()) << "confirmed before the look answered";
    });
    ASSERT_TRUE(drainUntil([&] { return !dialog.looking(); }));
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    EXPECT_NE(dialog.trashBox(), nullptr) << "the folder is offered to the Trash";
  }
  // Checked again at the end, for looks made after the first was let go.
  EXPECT_FALSE(askedOnMain);
}

INSTANTIATE_TEST_SUITE_P(
    Askers, RemovalLookTest,
    ::testing::Values(AskedCase{"TheMenusQuestion", AskedCase::Asker::menu, true, ""},
                      AskedCase{"TheSettingsDialog", AskedCase::Asker::settings, true, ""}),
    [](const ::testing::TestParamInfo<AskedCase>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace ombrel::testing
