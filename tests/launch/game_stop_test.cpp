// Stopping a game: which of its program names may be asked to close, and the asking.
#include "launch/game_stop.h"

#include <gtest/gtest.h>

#include "launch/placement_world.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

using Processes::Program;
using Processes::Snapshot;

Game gameOf(std::string id, std::optional<std::string> mainExe, std::vector<std::string> names,
            BottleID bottle = BottleID::games()) {
  Game game = Processes::game(std::move(id), std::move(bottle), {});
  game.mainExe = std::move(mainExe);
  game.processNames = std::move(names);
  return game;
}

TEST(GameStopPlan, AGameThatDoesntRunHasTheEmptyPlan) {
  EXPECT_EQ(GameStop::plan(gameOf("user:a", "a.exe", {}), Snapshot{}), GameStop::Plan{});
}

// The names are compared without regard to case, but the plan carries the game's own spelling, not
// the one the snapshot shows. The plan's parts are the pids, the names to ask and the names held
// back.
TEST(GameStopPlan, AGameAloneInItsBottleIsAskedInItsOwnLetterCase) {
  Snapshot s;
  s.programs = {{10, "Shooter.exe", BottleID::games()}};
  s.gamePIDs["user:a"] = {10};
  EXPECT_EQ(GameStop::plan(gameOf("user:a", "shooter.EXE", {}), s),
            (GameStop::Plan{{10}, {"shooter.EXE"}, {}}));
}

// A request goes by name, so it would reach every program of that name in the bottle. Pid 10 is
// also in user:b's list, which holds launcher.exe; only pid 11 has the name a.exe, so that may be
// asked. helper.exe isn't among the names the game was given: it is held because pid 20 runs under
// it.
TEST(GameStopPlan, NamesSharedWithAnotherGameOrAClientAreHeld) {
  Snapshot s;
  s.programs = {{10, "launcher.exe", BottleID::games()},
                {11, "a.exe", BottleID::games()},
                {12, "b.exe", BottleID::games()},
                {20, "helper.exe", BottleID::games()},
                {21, "helper.exe", BottleID::games()}};
  s.gamePIDs["user:a"] = {10, 11, 20};
  s.gamePIDs["user:b"] = {10, 12};
  // pid 21 belongs to a store client of the bottle, not to the game.
  GameStop::Plan plan = GameStop::plan(gameOf("user:a", "a.exe", {"launcher.exe"}), s);
  EXPECT_EQ(plan.ask, std::vector<std::string>{"a.exe"});
  EXPECT_EQ(plan.held, (std::vector<std::string>{"launcher.exe", "helper.exe"}));
}

// The pid is the game's, but its program runs in the steam bottle while the game belongs to the
// games bottle, so a request there would find no such name.
TEST(GameStopPlan, ANameNotFoundInTheBottleIsHeld) {
  Snapshot s;
  s.programs = {{10, "a.exe", BottleID::steam()}};
  s.gamePIDs["user:a"] = {10};
  EXPECT_EQ(GameStop::plan(gameOf("user:a", "a.exe", {}), s).held,
            std::vector<std::string>{"a.exe"});
}

// A scripted world for the stop: the snapshots say what runs, the hooks record each request, and
// the clock moves only when a request is made, so no test waits in real time.
struct StopWorld {
  // Handed out in order, the last one again and again; at least one is needed, since at() throws
  // on an empty list.
  std::vector<Snapshot> snapshots;
  std::size_t taken = 0;
  std::vector<std::string> asked{};
  // What each request was given besides the name.
  struct Given {
    BottleID bottle;
    std::filesystem::path engine;
    std::chrono::milliseconds left;
    bool operator==(const Given&) const = default;
  };
  std::vector<Given> given{};
  std::chrono::nanoseconds time{0};
  // How far the clock moves for each request.
  std::chrono::nanoseconds perRequest{std::chrono::seconds(1)};

  // Holds a reference to the world, which lets the const overrides write to it; the world must
  // outlive the hooks.
  class Hooks final : public StoreClientHooks {
   public:
    explicit Hooks(StopWorld& world) : world_(world) {}
    void askToClose(std::string_view program, const BottleID& bottle,
                    const std::filesystem::path& engine, const Preferences&,
                    std::chrono::milliseconds left, std::stop_token) const override {
      world_.asked.emplace_back(program);
      world_.given.push_back({bottle, engine, left});
      // The time is added after the request is recorded, so its cost shows only in what the next
      // request has left.
      world_.time += world_.perRequest;
    }
    void warmUp(const WarmUp&, std::stop_token) const override {}
    void stopBackgroundWarmUps(std::chrono::milliseconds, std::stop_token) const override {}

   private:
    StopWorld& world_;
  };

  // The functions capture this world by address, so it must stay in place while they are used.
  GameStop::Tools tools() {
    return {[this](const GameLibrary&) {
              return snapshots.at(std::min(taken++, snapshots.size() - 1));
            },
            std::make_shared<Hooks>(*this), [this] { return time; }};
  }

  // True means the game still runs at the end. The library holds this game alone; other games
  // appear only through the snapshots' pids.
  bool stop(const Game& game, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return GameStop::stop(game, GameLibrary({game}), "/r/runtimes/1", Preferences{}, limit, {},
                          tools());
  }
};

// The game's own pids are set last, so they replace an entry for user:a in others.
Snapshot running(std::vector<Program> programs, std::vector<pid_t> game,
                 std::map<std::string, std::vector<pid_t>> others = {}) {
  Snapshot s;
  s.programs = std::move(programs);
  s.gamePIDs = std::move(others);
  s.gamePIDs["user:a"] = std::move(game);
  return s;
}

TEST(GameStopAsking, AGameThatDoesntRunIsNotAsked) {
  testing::TempDataRoot root;
  StopWorld world{{Snapshot{}}};
  EXPECT_FALSE(world.stop(gameOf("user:a", "a.exe", {})));
  EXPECT_TRUE(world.asked.empty());
  EXPECT_TRUE(testing::loggedEvents("launch", "game.close-held").empty());
}

// The first snapshot shows both programs, the second only b.exe and the third none, so the stop
// ends with the game gone and returns false.
TEST(GameStopAsking, TwoProgramsAreAskedNameByNameUntilTheGameIsGone) {
  testing::TempDataRoot root;
  Snapshot both =
      running({{10, "a.exe", BottleID::games()}, {11, "b.exe", BottleID::games()}}, {10, 11});
  Snapshot one = running({{11, "b.exe", BottleID::games()}}, {11});
  StopWorld world{{both, one, Snapshot{}}};
  EXPECT_FALSE(world.stop(gameOf("user:a", "a.exe", {"b.exe"})));
  EXPECT_EQ(world.asked, (std::vector<std::string>{"a.exe", "b.exe"}));
}

// Each request goes to the game's own bottle with the given engine and only the time still
// left of the limit.
TEST(GameStopAsking, EachRequestGetsTheGamesBottleTheEngineAndTheTimeLeft) {
  testing::TempDataRoot root;
  const BottleID bottle = BottleID::steam();
  Snapshot both = running({{10, "a.exe", bottle}, {11, "b.exe", bottle}}, {10, 11});
  StopWorld world{{both}};
  world.perRequest = std::chrono::milliseconds(2500);
  EXPECT_TRUE(world.stop(gameOf("user:a", "a.exe", {"b.exe"}, bottle), std::chrono::seconds(10)));
  using std::chrono::milliseconds;
  EXPECT_EQ(world.given, (std::vector<StopWorld::Given>{{bottle, "/r/runtimes/1", milliseconds(10000)},
                                                        {bottle, "/r/runtimes/1", milliseconds(7500)}}));
}

// The single snapshot repeats, and one request takes 1 of the 15 seconds, so it is not the limit
// that prevents a second request for the same name.
TEST(GameStopAsking, AProgramThatStaysIsAskedOnceAndTheGameStillRuns) {
  testing::TempDataRoot root;
  StopWorld world{{running({{10, "a.exe", BottleID::games()}}, {10})}};
  EXPECT_TRUE(world.stop(gameOf("user:a", "A.EXE", {})));
  EXPECT_EQ(world.asked, std::vector<std::string>{"A.EXE"});
}

// The first request takes 20 seconds of a 15 second limit, so b.exe is left unasked although it
// still runs.
TEST(GameStopAsking, NoMoreRequestsOnceTheLimitIsSpent) {
  testing::TempDataRoot root;
  StopWorld world{
      {running({{10, "a.exe", BottleID::games()}, {11, "b.exe", BottleID::games()}}, {10, 11})}};
  world.perRequest = std::chrono::seconds(20);
  EXPECT_TRUE(world.stop(gameOf("user:a", "a.exe", {"b.exe"})));
  EXPECT_EQ(world.asked, std::vector<std::string>{"a.exe"});
}

// Pid 10 counts for both games, so the only name is held: nothing is asked, the game still runs,
// and the one event gives the number of held names.
TEST(GameStopAsking, ANameSharedWithAnotherGameIsHeldAndLogged) {
  testing::TempDataRoot root;
  StopWorld world{{running({{10, "launcher.exe", BottleID::games()}}, {10}, {{"user:b", {10}}})}};
  EXPECT_TRUE(world.stop(gameOf("user:a", std::nullopt, {"launcher.exe"})));
  EXPECT_TRUE(world.asked.empty());
  auto events = testing::loggedEvents("launch", "game.close-held");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["names"], 1);
  EXPECT_EQ(events[0]["game"], "user:a");
}

}  // namespace
}  // namespace ombrel
