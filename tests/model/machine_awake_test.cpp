#include "model/machine_awake.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "model_fixture.h"
#include "model/ports/ui_preferences.h"
#include "platform/dbus.h"
#include "support/private_bus.h"
#include "support/stand_in_logind.h"

namespace ombrel::testing {
namespace {

// Hands out pipe write ends as locks and sees which of them are still open.
class PipeInhibitor final : public SleepInhibitor {
 public:
  ~PipeInhibitor() override {
    for (int fd : readEnds) ::close(fd);
  }
  std::optional<FileHandle> take(const std::string&, const std::string&) override {
    if (!answers) return std::nullopt;
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    readEnds.push_back(ends[0]);
    return FileHandle(ends[1]);
  }
  int held() const {
    int count = 0;
    for (int fd : readEnds) {
      pollfd end{.fd = fd, .events = POLLIN, .revents = 0};
      if (::poll(&end, 1, 0) == 0) ++count;
    }
    return count;
  }
  bool answers = true;
  std::vector<int> readEnds;
};

TEST(MachineAwakeTest, HeldFromTheFirstPlayToTheEndOfTheLast) {
  TempDataRoot root;  // the lock's taking and release are logged
  auto inhibitor = std::make_shared<PipeInhibitor>();
  MachineAwake awake(inhibitor);
  struct Step {
    const char* game;
    bool playing;
    int taken;
    int held;
  };
  for (const Step& step : {Step{"a", true, 1, 1}, Step{"b", true, 1, 1}, Step{"a", true, 1, 1},
                           Step{"a", false, 1, 1}, Step{"b", false, 1, 0},
                           Step{"b", false, 1, 0}, Step{"c", true, 2, 1}}) {
    awake.playing(step.game, step.playing);
    awake.settle();
    EXPECT_EQ(static_cast<int>(inhibitor->readEnds.size()), step.taken) << step.game;
    EXPECT_EQ(inhibitor->held(), step.held) << step.game;
  }
}

TEST(MachineAwakeTest, WithoutAnInhibitorPlayGoesOnAndAGoneHolderReleases) {
  TempDataRoot root;  // the lock's taking and release are logged
  auto inhibitor = std::make_shared<PipeInhibitor>();
  inhibitor->answers = false;
  {
    MachineAwake awake(inhibitor);
    awake.playing("a", true);
    awake.settle();
    EXPECT_EQ(awake.games(), (std::set<std::string>{"a"}));
    inhibitor->answers = true;
    awake.playing("b", true);
    awake.playing("a", false);
    awake.playing("b", false);
    awake.playing("b", true);
    awake.settle();
    EXPECT_EQ(inhibitor->held(), 1);
  }
  EXPECT_EQ(inhibitor->held(), 0);
}

class MachineAwakeModelTest : public ModelTest {};

TEST_F(MachineAwakeModelTest, ThePlayersSwitchDecidesWhetherPlayKeepsTheMachineAwake) {
  auto model = makeLive();
  main->drain();
  auto inhibitor = std::make_shared<PipeInhibitor>();
  model->machineAwake = std::make_shared<MachineAwake>(inhibitor);
  UIPreferences& preferences = *model->ports().uiPreferences;
  preferences.setFlag(UIPreferences::Flag::keepAwake, false);
  model->keepAwake("a", true);
  model->machineAwake->settle();
  EXPECT_EQ(inhibitor->held(), 0) << "switched off";
  model->keepAwake("a", false);

  // Turned off while a game plays, the hold it took still goes when play ends.
  preferences.setFlag(UIPreferences::Flag::keepAwake, true);
  model->keepAwake("b", true);
  model->machineAwake->settle();
  EXPECT_EQ(inhibitor->held(), 1);
  preferences.setFlag(UIPreferences::Flag::keepAwake, false);
  model->keepAwake("b", false);
  model->machineAwake->settle();
  EXPECT_EQ(inhibitor->held(), 0);
}

class MachineAwakeBusTest : public ModelTest {};

TEST_F(MachineAwakeBusTest, LogindLockIsTakenAtPlayStartAndReleasedAtPlayEnd) {
  PrivateBus bus;
  if (auto why = bus.unavailable()) GTEST_SKIP() << *why;
  StandInLogind logind(bus.address());
  ASSERT_TRUE(logind.ready());
  auto model = makeLive();
  main->drain();
  model->machineAwake = std::make_shared<MachineAwake>(
      SleepInhibitor::logind(DBusConnection::openAddress(bus.address())));

  model->keepAwake("steam:10", true);
  model->machineAwake->settle();
  const auto requests = logind.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].what, "sleep:idle");
  EXPECT_EQ(requests[0].mode, "block");
  EXPECT_FALSE(requests[0].who.empty());
  EXPECT_EQ(logind.held(), 1);

  model->keepAwake("steam:10", false);
  model->machineAwake->settle();
  EXPECT_EQ(logind.held(), 0);
  EXPECT_EQ(logind.requests().size(), 1u);
}

TEST_F(MachineAwakeBusTest, NoLogindOnTheBusHoldsNothing) {
  PrivateBus bus;
  if (auto why = bus.unavailable()) GTEST_SKIP() << *why;
  auto inhibitor = SleepInhibitor::logind(DBusConnection::openAddress(bus.address()));
  EXPECT_FALSE(inhibitor->take("Ombrel", "A game is playing"));
  EXPECT_FALSE(SleepInhibitor::logind(nullptr)->take("Ombrel", "A game is playing"));
}

}  // namespace
}  // namespace ombrel::testing
