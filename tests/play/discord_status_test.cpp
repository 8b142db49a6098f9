/*
 * Checks how the list of games becomes calls on a chat link. setGames() is handed the full list
 * each time; the status picks the playing game to show and calls set() on the link when that
 * changes, not on a repeat. The link here records its calls instead of connecting, and StatusWorld
 * lets a test flip the switch and count the links made. The static shown() is tested without a
 * link, as it works out the activity and its session from its arguments.
 */
#include "play/discord_status.h"

#include <gtest/gtest.h>

namespace ombrel::testing {
namespace {

// Keeps what the status handed over.
class RecordingLink final : public DiscordLink {
 public:
  // `details` is empty for a clear, so comparing calls tells which title was shown or that it was
  // taken down.
  struct Call {
    std::optional<std::string> details;
    bool newSession;
    bool operator==(const Call&) const = default;
  };
  void set(std::optional<DiscordIPC::Activity> activity, bool newSession) override {
    calls.push_back({activity ? std::optional(activity->details) : std::nullopt, newSession});
    if (activity) last = *activity;
  }
  void stop() override { ++stops; }
  std::vector<Call> calls;
  std::optional<DiscordIPC::Activity> last;
  int stops = 0;
};

// The title is built from the id, so the recorded details tell which game was picked.
GameItem row(const std::string& id, GameState state) {
  GameItem item;
  item.id = id;
  item.title = "Title of " + id;
  item.state = std::move(state);
  return item;
}

// `status` is declared last because its callbacks read the members above through `this`: they
// exist before it is built and outlive it. A copy's callbacks would still point at the original.
struct StatusWorld {
  bool enabled = true;
  int linksMade = 0;
  std::shared_ptr<RecordingLink> link = std::make_shared<RecordingLink>();
  DiscordStatus status;

  // The switch is read through the callback, so setting `enabled` takes effect at the next
  // setGames(). The same link is handed out each time, and linksMade shows how often one was asked
  // for.
  explicit StatusWorld(std::string applicationID = "123")
      : status([this] { return enabled; }, std::move(applicationID), [this](const std::string&) {
          ++linksMade;
          return link;
        }) {}
};

using Call = RecordingLink::Call;

// The link is made for the first play and then kept. With the switch off the next setGames()
// clears, switching on again counts as a new session, and the second list without play adds no
// second clear.
TEST(DiscordStatusTest, PlayIsShownWhileTheSwitchIsOnAndClearedWhenItEnds) {
  StatusWorld world;
  const std::vector<GameItem> playing{row("a", GameState::playing(Date{100}))};
  world.status.setGames({row("a", GameState::starting({}))});
  EXPECT_EQ(world.linksMade, 0) << "starting is not playing yet";
  world.status.setGames(playing);
  world.status.setGames(playing);
  EXPECT_EQ(world.linksMade, 1);
  EXPECT_EQ(world.link->calls, (std::vector<Call>{{"Title of a", true}}));

  world.enabled = false;
  world.status.setGames(playing);
  world.enabled = true;
  world.status.setGames(playing);
  world.status.setGames({row("a", GameState::installed())});
  world.status.setGames({row("a", GameState::installed())});
  EXPECT_EQ(world.link->calls, (std::vector<Call>{{"Title of a", true},
                                                  {std::nullopt, false},
                                                  {"Title of a", true},
                                                  {std::nullopt, false}}));
  EXPECT_EQ(world.linksMade, 1) << "made once, kept";
}

// b and c began at the same moment, and b, earlier in the list, wins. When the shown game ends the
// next one replaces it directly, as a new session and with no clear in between.
TEST(DiscordStatusTest, TheGameStartedLastIsShownAndTheOtherAfterIt) {
  StatusWorld world;
  world.status.setGames({row("a", GameState::playing(Date{100})),
                         row("b", GameState::playing(Date{200})),
                         row("c", GameState::playing(Date{200}))});
  world.status.setGames({row("a", GameState::playing(Date{100})),
                         row("c", GameState::playing(Date{200}))});
  world.status.setGames({row("a", GameState::playing(Date{100}))});
  EXPECT_EQ(world.link->calls, (std::vector<Call>{{"Title of b", true},
                                                  {"Title of c", true},
                                                  {"Title of a", true}}));
}

// An ID of nothing but whitespace counts as none, while " 123 " is accepted with its spaces. With
// the switch off no link is made, so stop() has none to pass the call to.
TEST(DiscordStatusTest, WithTheSwitchOffOrNoApplicationNothingIsEverMade) {
  for (const char* id : {"", " \t "}) {
    StatusWorld blank(id);
    blank.status.setGames({row("a", GameState::playing(Date{100}))});
    EXPECT_EQ(blank.linksMade, 0) << '"' << id << '"';
    EXPECT_FALSE(DiscordStatus::isOffered(id));
  }
  EXPECT_TRUE(DiscordStatus::isOffered(" 123 "));
  StatusWorld off;
  off.enabled = false;
  off.status.setGames({row("a", GameState::playing(Date{100}))});
  off.status.stop();
  EXPECT_EQ(off.linksMade, 0);
  EXPECT_EQ(off.link->stops, 0) << "no link to stop";
}

// The session is the id and the start time in seconds, so the same game started at another time
// gets a different one. A whole number keeps one decimal, 1500000000.0, and a fraction is written
// out, 0.25.
TEST(DiscordStatusTest, TheActivityAndItsSession) {
  const auto shown =
      DiscordStatus::shown({row("steam:620", GameState::playing(Date::fromUnixSeconds(1.5e9)))},
                           true, "123");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->session, "steam:620 1500000000.0");
  EXPECT_EQ(shown->activity.details, "Title of steam:620");
  EXPECT_EQ(shown->activity.state, "On Linux");
  EXPECT_EQ(shown->activity.largeImage, "ombrel");
  EXPECT_EQ(shown->activity.start, Date::fromUnixSeconds(1.5e9).timePoint());
  EXPECT_EQ(DiscordStatus::shown({row("a", GameState::playing(Date::fromUnixSeconds(0.25)))},
                                 true, "1")
                ->session,
            "a 0.25");
  // Play that began at or before 1970 shows no elapsed time.
  EXPECT_EQ(DiscordStatus::shown({row("a", GameState::playing(Date::fromUnixSeconds(0)))}, true,
                                 "1")
                ->activity.start,
            std::nullopt);
  // A long title is cut only in the document.
  const std::string title(200, 'x');
  GameItem longOne = row("a", GameState::playing(Date{1}));
  // 200 letters are past the document's limit of 128, yet shown() hands them over whole.
  longOne.title = title;
  EXPECT_EQ(DiscordStatus::shown({longOne}, true, "1")->activity.details, title);
}

// One stop of the status reaches the link as one stop, and the status still takes games
// afterwards.
TEST(DiscordStatusTest, StoppingClearsAndWaitsForTheLink) {
  StatusWorld world;
  world.status.setGames({row("a", GameState::playing(Date{100}))});
  world.status.stop();
  EXPECT_EQ(world.link->stops, 1);
  // Play still going on after the stop starts a new session.
  world.status.setGames({row("a", GameState::playing(Date{100}))});
  EXPECT_EQ(world.link->calls.back(), (Call{"Title of a", true}));
}

}  // namespace
}  // namespace ombrel::testing
