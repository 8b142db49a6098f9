// Once the app's removal has begun, no writer makes the data root, the config folder or the
// desktop's entry folders again behind it: each writes nothing and the removed folders stay
// gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/app_removing.h"
#include "base/json_store.h"
#include "base/log.h"
#include "base/paths.h"
#include "core/paths.h"
#include "feed/feed_state_store.h"
#include "library/library_store.h"
#include "services/desktop_shortcuts.h"
#include "services/game_shortcut_key.h"
#include "services/preference_file.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

class RemovalWritersTest : public ::testing::Test {
 protected:
  void TearDown() override { AppRemoving::cancel(); }

  testing::TempDataRoot root;
  testing::TempDir elsewhere;
};

TEST_F(RemovalWritersTest, NoWriterMakesTheRemovedFoldersAgain) {
  const fs::path config = elsewhere / "config";
  const fs::path applications = elsewhere / "share/applications";
  const fs::path icons = elsewhere / "share/icons/hicolor/512x512/apps";
  struct Writer {
    const char* name;
    std::function<void()> write;
  };
  const std::vector<Writer> writers = {
      {"the data root's folders", [] { Paths::createFolders(); }},
      {"the event log", [] { Log::info("test", "written", {}); }},
      {"a JSON record",
       [] { JSONStore(Paths::dataRoot() / "collections.json").save(nlohmann::json::object()); }},
      {"the library",
       [] {
         LibraryStore library(Paths::dataRoot() / "library.json");
         library.update([](LibraryFile& file) {
           file.entries.push_back(LibraryEntry{.id = GameID{"g"}, .title = "G", .bottle = BottleID::games()});
         });
         library.flush();
       }},
      {"the feed state", [] { FeedStateStore(Paths::dataRoot() / "feeds").forgetFailures("b2"); }},
      {"the shortcut key", [] { GameShortcutKey::standard().loadOrCreate(); }},
      {"a game shortcut",
       [&] {
         DesktopShortcuts(applications, icons)
             .write("steam:620", "Portal 2", "", std::string("\x89PNG"), std::string(64, 'a'));
       }},
      {"the preferences",
       [&] {
         PreferenceFile(config / "ombrel/preferences.json").set(nlohmann::json(true), "ui.keepAwake");
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    AppRemoving::cancel();
    fs::create_directories(Paths::dataRoot());
    AppRemoving::begin();
    // As the Trash leaves it: the folders are gone.
    fs::remove_all(Paths::dataRoot());
    fs::remove_all(config);
    fs::remove_all(elsewhere / "share");
    try {
      writer.write();
    } catch (const std::exception&) {
      // A writer may refuse outright; what counts is what it left on disk.
    }
    EXPECT_FALSE(fs::exists(Paths::dataRoot()));
    EXPECT_FALSE(fs::exists(config));
    EXPECT_FALSE(fs::exists(elsewhere / "share"));
  }
}

}  // namespace
}  // namespace ombrel
