#include "library/removal_plan.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "core/paths.h"
#include "engine/program_names.h"
#include "library/removal_guards.h"
#include "library/removal_run.h"
#include "support/data_root.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

// The places a plan's steps move to the Trash, in step order.
std::vector<std::filesystem::path> trashItemsOf(const RemovalPlan& plan) {
  std::vector<std::filesystem::path> items;
  // get_if gives null for a step of another kind, so those are passed over and the rest keep their
  // order.
  for (const auto& step : plan.steps)
    if (const auto* trash = std::get_if<RemovalPlan::TrashItem>(&step)) items.push_back(trash->url);
  return items;
}

namespace fs = std::filesystem;
using Step = RemovalPlan::Step;

// Members are built in the order they are declared and the constructor's body runs after them, so
// the temporary root and the replaced host facts are in place before any file is written.
class RemovalPlanTest : public ::testing::Test {
 protected:
  RemovalPlanTest() {
    // useFacts was given a pointer to this same object, so a home set now still counts. It names a
    // folder that doesn't exist, which keeps the real home out of the tests.
    facts->home = "/nonexistent-home";
    fs::create_directories(Paths::bottles() / "games/drive_c/Games/Racer");
    testing::writeFile(Paths::bottles() / "games/drive_c/Games/Racer/racer.exe", "MZ");
  }
  // Two of the three process names differ in letter case alone, and shared.exe is also the
  // catalogue program that make() passes. The expected steps count on both, so a change here
  // changes them.
  LibraryEntry racer() const {
    return LibraryEntry{.id = GameID{"user:racer"},
                        .title = "Racer",
                        .bottle = BottleID::games(),
                        .launch = LaunchMethod::direct(
                            {.exe = HostPath::inBottle("drive_c/Games/Racer/racer.exe")}),
                        .processNames = {"racer.exe", "RACER.EXE", "shared.exe"},
                        .installDir = HostPath::inBottle("drive_c/Games/Racer"),
                        .sizeBytes = 1234};
  }
  // With the empty default context no other game lays claim to the entry's bottle or process
  // names. Tests about games that share a bottle pass a context of their own.
  RemovalPlan make(const LibraryEntry& entry, Removal::Kind kind,
                   std::vector<LibraryEntry> context = {}) const {
    return Removal::plan(
        entry, kind,
        {.context = std::move(context), .catalogPrograms = std::vector<std::string>{"shared.exe"}});
  }

  testing::TempDataRoot root;
  std::shared_ptr<Removal::HostFacts> facts = std::make_shared<Removal::HostFacts>();
  Shared<const Removal::HostFacts>::Override useFacts =
      Removal::HostFacts::sharedHolder().override(facts);
};

// Asking for the folder to go to the Trash, or for an uninstall, makes no difference to a Steam
// game: both kinds give the same single step. The true in Forget asks for the tombstone.
TEST_F(RemovalPlanTest, StoreGamesAreOnlyForgottenWithATombstone) {
  LibraryEntry steam{.id = GameID::steam(1),
                     .title = "S",
                     .bottle = BottleID::steam(),
                     .launch = LaunchMethod::steam(1)};
  for (const Removal::Kind& kind : {Removal::Kind{Removal::Kind::RemoveFromLibrary{true}},
                                    Removal::Kind{Removal::Kind::Uninstall{}}}) {
    const auto plan = make(steam, kind);
    EXPECT_EQ(plan.steps, std::vector<Step>{(RemovalPlan::Forget{GameID::steam(1), true})});
    EXPECT_FALSE(plan.savesNote);
    EXPECT_FALSE(plan.offersFolderToTrash);
  }
}

TEST_F(RemovalPlanTest, DirectGameStepsByKind) {
  const auto folder = Paths::bottles() / "games/drive_c/Games/Racer";
  // racer.exe and RACER.EXE fold into one environment step. shared.exe, being a catalogue program,
  // loses its environment too but is left out of the cache step, which holds racer.exe's
  // identifier alone. Forget comes last, so a step that throws before it leaves the game in the
  // library.
  const std::vector<Step> cleanUp{
      RemovalPlan::RemoveGameEnvironment{"racer.exe", BottleID::games()},
      RemovalPlan::RemoveGameEnvironment{"shared.exe", BottleID::games()},
      RemovalPlan::ClearMetalCaches{{ProgramNames::identifier("racer.exe")}},
      RemovalPlan::Forget{GameID{"user:racer"}, false}};
  // Puts the step that deals with the game's files ahead of the clean-up; nullopt stands for a
  // removal that leaves them where they are.
  const auto with = [&](std::optional<Step> first) {
    std::vector<Step> steps;
    if (first) steps.push_back(*first);
    steps.insert(steps.end(), cleanUp.begin(), cleanUp.end());
    return steps;
  };
  struct Case {
    const char* name;
    Removal::Kind kind;
    std::vector<Step> steps;
    bool offers;
    std::string note;
    std::optional<std::int64_t> bytes;
  };
  // The entry's 1234 bytes are reported when the plan itself trashes the folder, not when the
  // folder stays or an uninstaller does the work. The offer follows the kind: both removals from
  // the library make it, whatever was chosen about the folder, and both uninstalls don't.
  for (const Case& c : std::vector<Case>{
           {"keep the folder",
            {Removal::Kind::RemoveFromLibrary{false}},
            with(std::nullopt),
            true,
            "The game’s folder and its saves stay where they are.",
            std::nullopt},
           {"trash the folder",
            {Removal::Kind::RemoveFromLibrary{true}},
            with(RemovalPlan::TrashItem::of(folder)),
            true,
            "Saves inside the game folder go to the Trash with it. Saves in Documents stay in the "
            "Windows games environment.",
            1234},
           {"uninstall without an uninstaller",
            {Removal::Kind::Uninstall{}},
            with(RemovalPlan::TrashItem::of(folder)),
            false,
            "Saves inside the game folder go to the Trash with it. Saves in Documents stay in the "
            "Windows games environment.",
            1234},
           {"uninstall with one",
            {Removal::Kind::Uninstall{Removal::Uninstaller{"{K}", "Racer"}}},
            with(RemovalPlan::RunUninstaller{"{K}", BottleID::games()}),
            false,
            "The game’s own uninstaller removes it. Saves in Documents stay in the Windows games "
            "environment.",
            std::nullopt},
       }) {
    const auto plan = make(racer(), c.kind);
    EXPECT_EQ(plan.steps, c.steps) << c.name;
    EXPECT_EQ(plan.offersFolderToTrash, c.offers) << c.name;
    // savesNote is optional, and an empty one equals no string, so this fails for a missing note
    // as well as for a wrong one.
    EXPECT_EQ(plan.savesNote, c.note) << c.name;
    EXPECT_EQ(plan.trashBytes, c.bytes) << c.name;
    EXPECT_EQ(plan.processNames, racer().processNames) << c.name;
  }
}

// The note is shown as it stands, so it comes through the localiser whole.
TEST_F(RemovalPlanTest, TheSavesNoteIsInThePlayersLanguage) {
  // Looked-up texts now come back in brackets. One pair around the whole note shows that it was
  // looked up as one text; a note joined from pieces would have brackets inside it or words
  // outside them.
  const auto shown = testing::bracketed();
  EXPECT_EQ(make(racer(), {Removal::Kind::RemoveFromLibrary{false}}).savesNote,
            "[The game’s folder and its saves stay where they are.]");
  EXPECT_EQ(make(racer(), {Removal::Kind::RemoveFromLibrary{true}}).savesNote,
            "[Saves inside the game folder go to the Trash with it. Saves in Documents stay in the "
            "Windows games environment.]");
  EXPECT_EQ(make(racer(), {Removal::Kind::Uninstall{Removal::Uninstaller{"{K}", "Racer"}}}).savesNote,
            "[The game’s own uninstaller removes it. Saves in Documents stay in the Windows games "
            "environment.]");
}

// Nothing was created at the entry's install folder, so even a removal that asks for the Trash
// must come out without a trash step.
TEST_F(RemovalPlanTest, MissingFolderIsNeverOfferedOrTrashed) {
  auto entry = racer();
  entry.installDir = HostPath::inBottle("drive_c/Games/Gone");
  const auto plan = make(entry, {Removal::Kind::RemoveFromLibrary{true}});
  EXPECT_TRUE(trashItemsOf(plan).empty());
  EXPECT_FALSE(plan.offersFolderToTrash);
}

// With no other game in the bottle the target is the whole bottle; one mate there narrows it to
// the game's own folder. The entry stores no install folder, so that folder comes from the
// program: drive_c/G/g.exe gives drive_c/G.
TEST_F(RemovalPlanTest, OnlyGameOfAnImportBottleTakesTheBottle) {
  const auto bottle = *BottleID::import("old-app");
  testing::writeFile(Paths::bottles() / bottle.rawValue() / "drive_c/G/g.exe", "MZ");
  LibraryEntry entry{.id = GameID{"user:g"},
                     .title = "G",
                     .origin = Origin::imported,
                     .bottle = bottle,
                     .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/G/g.exe")}),
                     .processNames = {"g.exe"},
                     .sizeBytes = 5};
  const auto alone = make(entry, {Removal::Kind::RemoveFromLibrary{true}});
  EXPECT_EQ(trashItemsOf(alone), std::vector<fs::path>{Paths::bottles() / bottle.rawValue()});
  EXPECT_EQ(alone.idleBottle, bottle);
  // The entry's 5 bytes aren't given as the size, since the target here is the bottle and not just
  // the game's folder.
  EXPECT_EQ(alone.trashBytes, std::nullopt);
  EXPECT_EQ(alone.savesNote, "Its saves go to the Trash with its Windows environment.");
  // The bottle these steps would work on goes to the Trash itself, so there is nothing left for
  // them to do.
  for (const auto& step : alone.steps)
    EXPECT_FALSE(std::holds_alternative<RemovalPlan::RemoveGameEnvironment>(step));

  // The mate shares the bottle and the process name but has its program in drive_c/H, so trashing
  // drive_c/G leaves its files alone.
  LibraryEntry mate = entry;
  mate.id = GameID{"user:mate"};
  mate.processNames = {"g.exe"};
  mate.launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/H/g.exe")});
  const auto shared = make(entry, {Removal::Kind::RemoveFromLibrary{true}}, {entry, mate});
  EXPECT_EQ(trashItemsOf(shared),
            std::vector<fs::path>{Paths::bottles() / bottle.rawValue() / "drive_c/G"});
  EXPECT_FALSE(shared.idleBottle);
  // A bottle mate lists the name: no environment step, and it is claimed: no Game Mode step.
  EXPECT_EQ(shared.steps.size(), 2u);
}

// The plan is made again after the answer. A game of an imported environment whose other game
// was removed meanwhile now takes the whole environment, which the player never confirmed: it
// stays, and so does everything in it.
TEST_F(RemovalPlanTest, AWholeEnvironmentThePlayerDidntConfirmStays) {
  const auto bottle = *BottleID::import("old-app");
  const fs::path environment = Paths::bottles() / bottle.rawValue();
  testing::writeFile(environment / "drive_c/G/g.exe", "MZ");
  testing::writeFile(environment / "drive_c/H/g.exe", "MZ");
  LibraryEntry entry{.id = GameID{"user:g"},
                     .title = "G",
                     .origin = Origin::imported,
                     .bottle = bottle,
                     .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/G/g.exe")}),
                     .processNames = {"g.exe"},
                     .sizeBytes = 5};
  LibraryEntry mate = entry;
  mate.id = GameID{"user:mate"};
  mate.launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/H/g.exe")});
  // While the other game is there the question covers drive_c/G alone, and confirmed is keyed by
  // that path.
  const Removal::Asked asked = Removal::ask(
      entry, {.context = {entry, mate}, .catalogPrograms = std::vector<std::string>{}});
  ASSERT_EQ(asked.confirmed.size(), 1u);
  EXPECT_EQ(asked.confirmed.begin()->first, environment / "drive_c/G");

  // The other game went before the run.
  RemovalPlan plan = make(entry, {Removal::Kind::RemoveFromLibrary{true}}, {entry});
  ASSERT_EQ(trashItemsOf(plan), std::vector<fs::path>{environment});
  // The environment's path isn't a key in confirmed, so its step stays in the plan but loses its
  // identity. That drive_c/G inside it was confirmed doesn't stand for the folder around it.
  Removal::takeConfirmed(plan, asked.confirmed);
  for (const auto& step : plan.steps) {
    if (const auto* item = std::get_if<RemovalPlan::TrashItem>(&step)) {
      EXPECT_FALSE(item->identity) << "the run may take what the player never confirmed";
    }
  }

  Removal::Context context;
  context.store = std::make_shared<LibraryStore>(Paths::libraryFile());
  context.store->update([&](LibraryFile& file) { file.entries = {entry}; });
  std::vector<fs::path> trashed;
  // Notes the item and moves nothing, so an empty list afterwards shows that the run gave up
  // before it reached the Trash.
  context.trash = [&](const FileHandle&, const std::string&, const EntryIdentity&,
                      const fs::path& item) -> std::optional<fs::path> {
    trashed.push_back(item);
    return item;
  };
  // A trash step without an identity is an error while its item exists, not a step to skip.
  // Skipping it would go on to Forget and drop the game while its files are still there.
  EXPECT_THROW(Removal::run(plan, context, {}), OmbrelError);
  EXPECT_TRUE(trashed.empty());
  EXPECT_TRUE(fs::exists(environment / "drive_c/G/g.exe"));
  EXPECT_TRUE(fs::exists(environment / "drive_c/H/g.exe"));
  EXPECT_EQ(context.store->load().entries.size(), 1u) << "the game stays in the library";
}

// What the Trash moved and couldn't put back at its name is told where it is now, and the game
// stays in the library.
TEST_F(RemovalPlanTest, WhatTheTrashCouldntPutBackIsToldWhereItIs) {
  const fs::path folder = Paths::bottles() / "games/drive_c/Games/Racer";
  const fs::path beside = folder.parent_path() / "Racer (restored)";
  const fs::path inTrash = "/home/player/.local/share/Trash/files/Racer";
  const struct {
    TrashRefusal::Left left;
    fs::path at;
    std::string told;
  } cases[] = {
      {TrashRefusal::Left::beside, beside,
       folder.string() +
           " changed as it went to the Trash, and another item took its name meanwhile, so what "
           "was moved was put back beside it as " +
           beside.string() + ". Racer stays in your library."},
      {TrashRefusal::Left::inTrash, inTrash,
       folder.string() +
           " changed as it went to the Trash, and what was moved couldn’t be put back, so it is "
           "in the Trash as " +
           inTrash.string() +
           ". It may be a folder of yours: don’t empty the Trash before you move it out. Racer "
           "stays in your library."},
  };
  for (const auto& c : cases) {
    RemovalPlan plan = make(racer(), {Removal::Kind::RemoveFromLibrary{true}});
    Removal::Context context;
    context.store = std::make_shared<LibraryStore>(Paths::libraryFile());
    context.trash = [&](const FileHandle&, const std::string&, const EntryIdentity&,
                        const fs::path&) -> std::optional<fs::path> {
      // The inner refusal says what went wrong with the folder and the outer one adds where the
      // moved item is now. Nothing is really moved, so the folder is still in place when the next
      // case makes its plan.
      throw TrashRefusal(TrashRefusal(TrashRefusal::Reason::changed, folder), c.left, c.at);
    };
    try {
      Removal::run(plan, context, {});
      // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
      ADD_FAILURE() << "ran";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(std::string(error.what()), c.told);
    }
  }
}

// The question asked while the game's folder is absent says nothing goes to the Trash.
TEST_F(RemovalPlanTest, TheQuestionKnowsTheFolderIsAbsent) {
  // Asked first with the folder in place, so the different answer below comes from deleting it and
  // not from the entry.
  EXPECT_FALSE(Removal::ask(racer(), {.context = {}, .catalogPrograms = std::vector<std::string>{}})
                   .folderAbsent);
  fs::remove_all(Paths::bottles() / "games/drive_c/Games/Racer");
  const Removal::Asked asked =
      Removal::ask(racer(), {.context = {}, .catalogPrograms = std::vector<std::string>{}});
  EXPECT_TRUE(asked.folderAbsent);
  EXPECT_FALSE(asked.offersFolderToTrash);
}

TEST_F(RemovalPlanTest, CacheRootIsDeletedUnlessItGoesWithTheTarget) {
  // The steps expected in DirectGameStepsByKind hold no cache step, as this folder isn't created
  // there. Once it exists, the plan starts with one.
  fs::create_directories(Paths::game("user:racer"));
  const auto keep = make(racer(), {Removal::Kind::RemoveFromLibrary{false}});
  EXPECT_TRUE(std::holds_alternative<RemovalPlan::DeleteCacheRoot>(keep.steps.front()));
  // An uninstall of a game installed outside the bottles only forgets it and cleans up.
  auto external = racer();
  external.installDir = HostPath::external("/nonexistent/Racer");
  const auto outside = make(external, {Removal::Kind::Uninstall{Removal::Uninstaller{"k", "n"}}});
  // Deleting the cache root doesn't count as removing files. The kind names an uninstaller, yet no
  // step runs it for a game outside the bottles.
  EXPECT_FALSE(outside.removesFiles());
  EXPECT_TRUE(std::holds_alternative<RemovalPlan::DeleteCacheRoot>(outside.steps.front()));
}

// Outside the bottles, an uninstall without an uninstaller leaves the folder alone and still
// offers it; inside a bottle the same kind takes the folder and makes no offer. The explicit
// request for the Trash is what gives the step and the 1234 bytes.
TEST_F(RemovalPlanTest, AFolderOutsideTheBottlesGoesToTheTrashOnlyWhenAsked) {
  testing::TempDir outside;
  const fs::path folder = outside / "Racer";
  testing::writeFile(folder / "racer.exe", "MZ");
  auto external = racer();
  external.launch = LaunchMethod::direct({.exe = HostPath::external((folder / "racer.exe").string())});
  external.installDir = HostPath::external(folder.string());
  struct Case {
    const char* name;
    Removal::Kind kind;
    std::vector<fs::path> trashed;
    bool offers;
    std::optional<std::int64_t> bytes;
  };
  for (const Case& c : std::vector<Case>{
           {"move to Trash", {Removal::Kind::RemoveFromLibrary{true}}, {folder}, true, 1234},
           {"keep the folder", {Removal::Kind::RemoveFromLibrary{false}}, {}, true, std::nullopt},
           {"uninstall, no uninstaller", {Removal::Kind::Uninstall{}}, {}, true, std::nullopt},
       }) {
    const auto plan = make(external, c.kind);
    EXPECT_EQ(trashItemsOf(plan), c.trashed) << c.name;
    EXPECT_EQ(plan.offersFolderToTrash, c.offers) << c.name;
    EXPECT_EQ(plan.trashBytes, c.bytes) << c.name;
    EXPECT_TRUE(std::holds_alternative<RemovalPlan::Forget>(plan.steps.back())) << c.name;
  }
}

// The places are spelled in different letter case, and on a case-sensitive disk windows, Windows
// and WINDOWS are three folders. The plan has to know them all as Wine's, so an exact comparison
// of names wouldn't do.
TEST_F(RemovalPlanTest, AProgramInWinesSystemFoldersNeverTakesThemToTheTrash) {
  for (const char* place : {"drive_c/windows/system32", "drive_c/Windows/SysWOW64",
                            "drive_c/WINDOWS", "drive_c/users/player/Application Data/Microsoft"}) {
    // The folder has to exist, or the plan would leave it out as missing and the test would pass
    // for the wrong reason.
    testing::writeFile(Paths::bottles() / "games" / place / "tool.exe", "MZ");
    auto entry = racer();
    entry.launch =
        LaunchMethod::direct({.exe = HostPath::inBottle(std::string(place) + "/tool.exe")});
    // Without a stored install folder the plan falls back on the folder that holds the program,
    // which here is a system folder.
    entry.installDir.reset();
    for (const Removal::Kind& kind : {Removal::Kind{Removal::Kind::RemoveFromLibrary{true}},
                                      Removal::Kind{Removal::Kind::Uninstall{}}}) {
      const auto plan = make(entry, kind);
      EXPECT_TRUE(trashItemsOf(plan).empty()) << place;
      EXPECT_FALSE(plan.offersFolderToTrash) << place;
    }
  }
}

// Leaving the library has a step of its own, LeaveLibrary, in place of Forget, and no clean-up
// steps come with it.
TEST(RemovalPlanLeaving, OnlyLeavesTheLibrary) {
  const auto plan = RemovalPlan::leavingLibrary(GameID{"x"}, "X", BottleID::games());
  EXPECT_EQ(plan.steps, std::vector<Step>{RemovalPlan::LeaveLibrary{GameID{"x"}}});
  EXPECT_FALSE(plan.removesFiles());
  EXPECT_EQ(plan.bottle, BottleID::games());
}

}  // namespace
}  // namespace ombrel
