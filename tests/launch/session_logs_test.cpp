// Whether a store bottle's running Wine session writes debug logs, read the way the Support
// pane reads it: the server lock held by another process, and the session environment that
// launching saved in sessions.json.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "bottles/bottle.h"
#include "launch/session_plan.h"
#include "support/data_root.h"
#include "support/file_holder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

class SessionLogsTest : public ::testing::Test {
 protected:
  // A prefix whose server folder note puts the lock under the data root's tmp folder.
  static fs::path makePrefix(const Bottle& bottle) {
    fs::create_directories(bottle.prefix());
    std::ofstream(bottle.prefix() / Bottle::serverFolderNoteName) << "wine-test";
    return *bottle.serverLockPath();
  }

  static void save(const Bottle& bottle, const char* debug) {
    SessionPlan::saveSession(bottle.id,
                             Session::fingerprint({{"WINEDEBUG", debug}}, "", 96, RegistryFile{}),
                             SessionPlan::sessionsFile());
  }

  testing::TempDataRoot root;
  Shared<const SessionPlanService>::Override sessions =
      SessionPlanService::sharedHolder().override(std::make_shared<SessionRecordService>());
};

TEST_F(SessionLogsTest, AnswersOnlyForARunningSessionWithASavedEnvironment) {
  const Bottle steam(Store::steam);
  EXPECT_EQ(steam.sessionLogs(), std::nullopt) << "no prefix";
  const fs::path lock = makePrefix(steam);
  EXPECT_EQ(steam.sessionLogs(), std::nullopt) << "no server";
  save(steam, "-all");
  EXPECT_EQ(steam.sessionLogs(), std::nullopt) << "saved, but no server holds the lock";

  struct Case {
    const char* name;
    const char* saved;  // none: nothing saved for the bottle
    std::optional<bool> answer;
  };
  const Case cases[] = {
      {"started without logging", "-all", false},
      {"started with the crash channels", "+seh,+tid,-all", true},
      {"started with every channel", "", true},
  };
  testing::FileHolder server(lock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    save(steam, c.saved);
    EXPECT_EQ(steam.sessionLogs(), c.answer);
  }
  server.letGo();
  EXPECT_EQ(steam.sessionLogs(), std::nullopt) << "the server ended";
}

TEST_F(SessionLogsTest, AServerStartedBeforeAnythingWasSavedGivesNoAnswer) {
  const Bottle battlenet(Store::battlenet);
  testing::FileHolder server(makePrefix(battlenet));
  EXPECT_EQ(battlenet.sessionLogs(), std::nullopt);
  // Another bottle's entry is not this one's.
  save(Bottle(Store::steam), "+seh");
  EXPECT_EQ(battlenet.sessionLogs(), std::nullopt);
}

TEST_F(SessionLogsTest, TheStoresAnsweredAreTheOnesWithASessionAndASavedEnvironment) {
  const Bottle steam(Store::steam);
  const Bottle battlenet(Store::battlenet);
  const Bottle epic(Store::epic);
  const Bottle gog(Store::gog);
  testing::FileHolder steamServer(makePrefix(steam));
  testing::FileHolder battlenetServer(makePrefix(battlenet));
  // Epic's server runs with nothing saved; GOG's environment is saved with no server.
  testing::FileHolder epicServer(makePrefix(epic));
  makePrefix(gog);
  save(steam, "+seh,+tid,-all");
  save(battlenet, "-all");
  save(gog, "+seh");
  EXPECT_EQ(Bottle::storeSessionLogs(),
            (std::map<Store, bool>{{Store::battlenet, false}, {Store::steam, true}}));
  steamServer.letGo();
  EXPECT_EQ(Bottle::storeSessionLogs(), (std::map<Store, bool>{{Store::battlenet, false}}));
}

}  // namespace
}  // namespace ombrel
