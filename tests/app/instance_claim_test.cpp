// The single-instance claim's decisions, over a lock outcome and a running copy that answers
// or not, and the start's refusal when no display can be reached.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/app_delegate.h"
#include "app/ombrel_app.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

using InstanceChannel::Message;
using InstanceChannel::Patience;
using InstanceChannel::Reply;

// One scripted result for a single look at the lock; the fixture's acquire callback turns each
// into the InstanceLock outcome that claim sees.
enum class Lock { acquired, heldElsewhere, heldByACopyThatQuits, unavailable };
// A sceneOrSnapshot run is expected never to message the running copy and never to listen: a held
// lock ends it with status 2, and an unavailable one lets it go on.
enum class Run { normal, sceneOrSnapshot };

// One row of the table below. The rows fill the fields by position, so a field that is added or
// moved here has to be added or moved in each row too.
struct ClaimCase {
  const char* name;
  // What each look at the lock finds, in turn.
  std::vector<Lock> looks;
  Run run;
  // What the running copy answers each message, in turn.
  std::vector<Reply> answers;
  // What the claim decides.
  std::optional<int> exitStatus;
  // Compared only when the claim exits; rows whose exitStatus is nullopt leave it empty and
  // nothing checks it.
  std::string standardError;
  bool listens;
  // How the running copy was asked, each time it was.
  std::vector<Patience> asked;
};

// GoogleTest finds this overload through the namespace of ClaimCase and prints the row's name in
// failure messages, where it would otherwise dump the struct's raw bytes.
void PrintTo(const ClaimCase& test, std::ostream* out) { *out << test.name; }

// GoogleTest builds a fresh fixture for each row, so the look counter, the recorded messages and
// the temporary data root start anew each time.
class InstanceClaimTest : public ::testing::TestWithParam<ClaimCase> {
 protected:
  // Runs the real claim with both of its outside effects replaced: acquire plays back the row's
  // looks and forward plays back its answers, while the fixture records what was asked. Both
  // callbacks capture the row by reference, so it has to outlive the call.
  AppDelegate::Claim claim(const ClaimCase& test, std::vector<std::string> links) {
    return AppDelegate::claim({
        .sceneOrSnapshot = test.run == Run::sceneOrSnapshot,
        .links = std::move(links),
        .acquire = [&]() -> InstanceLock::Outcome {
          // Guards the index below. ADD_FAILURE marks the test as failed but doesn't leave the
          // function, so an outcome still has to be returned.
          if (looks == test.looks.size()) {
            ADD_FAILURE() << "the lock was looked at more often than the case says";
            return InstanceLock::Unavailable{};
          }
          // The counter moves on with each look, so a row with {heldElsewhere, acquired} answers
          // held on the first look and acquired on the second.
          switch (test.looks[looks++]) {
            case Lock::acquired: {
              // This takes a real lock on a file in the fixture's temporary root, so the claim
              // gets a genuine Acquired to carry; the test later checks that its lock isn't null.
              auto outcome = InstanceLock::acquire(root / ".instance.lock");
              EXPECT_TRUE(std::holds_alternative<InstanceLock::Acquired>(outcome));
              return outcome;
            }
            case Lock::heldElsewhere:
              return InstanceLock::HeldByAnotherCopy{.pid = 4242};
            case Lock::heldByACopyThatQuits:
              // What the look finds once its wait for that copy's end has run out.
              return InstanceLock::HeldByAnotherCopy{.pid = 4242, .quitting = true};
            case Lock::unavailable:
              // What a data root on a read-only file system answers.
              return InstanceLock::Unavailable{.error = EROFS};
          }
          return InstanceLock::Unavailable{};
        },
        .forward =
            [&](const Message& message, Patience patience) {
              // Recorded before the answer is picked, so an unexpected extra message also shows up
              // in the checks that follow.
              sent.push_back(message);
              patiences.push_back(patience);
              // The current message is already counted in sent. With one scripted answer, the
              // first message gives size 1 and reads answers[0]; a second gives size 2 and fails
              // here instead of reading past the end.
              if (sent.size() > test.answers.size()) {
                ADD_FAILURE() << "the running copy was asked more often than the case says";
                return Reply::none;
              }
              return test.answers[sent.size() - 1];
            },
    });
  }

  // Outlives the claim, which is a local of the test body, so the lock is released before this
  // directory's object is destroyed.
  testing::TempDataRoot root;
  std::size_t looks = 0;
  std::vector<Message> sent;
  std::vector<Patience> patiences;
};

// The claim's whole standard error is compared with this text, final newline included. It belongs
// to a held lock whose copy gave no reply and was still holding on the second look.
const std::string unanswered =
    "Another Ombrel uses this data folder but did not answer, so nothing was handed over to it; "
    "try again once it has finished starting.\n";

// Expected when the lock itself reports the holder as quitting after the wait ran out. The 23 s is
// plain text here, so a change to the claim's message has to be repeated in this constant.
const std::string stillQuitting =
    "Another Ombrel that uses this data folder was still quitting after 23 s, so this one did "
    "not open; open Ombrel again once it has ended.\n";

// Expected when the channel said twice that the copy is going but neither look at the lock said
// so; no wait is mentioned, unlike in the message above.
const std::string quitting =
    "Another Ombrel that uses this data folder is quitting, so this one did not open; open "
    "Ombrel again once it has ended.\n";

// The short message for a scene or snapshot run, which ends with status 2 whether or not the
// holder is quitting.
const std::string inUse = "Another Ombrel uses this data folder.\n";

using L = Lock;
using R = Reply;
// Rows with a held lock expect retry, and rows with an unavailable lock expect once.
constexpr Patience retry = Patience::retry;
constexpr Patience once = Patience::once;

// Looks and answers interleave. With looks {heldElsewhere, heldElsewhere} and answers {going,
// taken}, the claim finds the lock held, asks, hears going, looks again, asks again and ends with
// 0. After an answer of none it also looks again, but a lock that is still held then ends the
// start with 1 and no second message.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, InstanceClaimTest,
    ::testing::Values(
        ClaimCase{"TakenLockListens", {L::acquired}, Run::normal, {}, std::nullopt, "", true, {}},
        ClaimCase{"HeldHandsOverAndEndsWithZero", {L::heldElsewhere}, Run::normal, {R::taken}, 0,
                  "", false, {retry}},
        // A copy that doesn't answer may have begun its quit since its lock was read.
        ClaimCase{"HeldButUnansweredLooksAgainThenSaysSoAndEndsWithOne",
                  {L::heldElsewhere, L::heldElsewhere}, Run::normal, {R::none}, 1, unanswered,
                  false, {retry}},
        ClaimCase{"HeldButUnansweredByACopyThatHasEndedSinceListens",
                  {L::heldElsewhere, L::acquired}, Run::normal, {R::none}, std::nullopt, "", true,
                  {retry}},
        // Links handed to a copy that is going would go with it.
        ClaimCase{"HeldByACopyStillQuittingHandsNothingOverAndSaysSo", {L::heldByACopyThatQuits},
                  Run::normal, {}, 1, stillQuitting, false, {}},
        // The lock was read before that copy's quit went ahead; its channel says it is going,
        // and the lock, looked at again, says so too: the look waits for its end.
        ClaimCase{"ACopyThatSaysItIsGoingIsWaitedForAndTheLockTaken",
                  {L::heldElsewhere, L::acquired}, Run::normal, {R::going}, std::nullopt, "",
                  true, {retry}},
        ClaimCase{"ACopyThatSaysItIsGoingAndOutlastsTheWaitIsNamedAsQuitting",
                  {L::heldElsewhere, L::heldByACopyThatQuits}, Run::normal, {R::going}, 1,
                  stillQuitting, false, {retry}},
        // Another copy took the lock once the one that said it was going ended.
        ClaimCase{"ACopyThatTookTheLockSinceTakesTheLinks", {L::heldElsewhere, L::heldElsewhere},
                  Run::normal, {R::going, R::taken}, 0, "", false, {retry, retry}},
        ClaimCase{"ACopyGoingWhoseLockNeverSaysSoIsNamedAsQuitting",
                  {L::heldElsewhere, L::heldElsewhere}, Run::normal, {R::going, R::going}, 1,
                  quitting, false, {retry, retry}},
        ClaimCase{"HeldByACopyThatQuitsInASceneEndsWithTwo", {L::heldByACopyThatQuits},
                  Run::sceneOrSnapshot, {}, 2, inUse, false, {}},
        ClaimCase{"HeldInASceneEndsWithTwo", {L::heldElsewhere}, Run::sceneOrSnapshot, {}, 2,
                  inUse, false, {}},
        // A lock that can't be taken is no sign that no other copy runs.
        ClaimCase{"UnavailableHandsOverToACopyThatAnswers", {L::unavailable}, Run::normal,
                  {R::taken}, 0, "", false, {once}},
        ClaimCase{"UnavailableAndNoOneAnswersGoesOnAndListens", {L::unavailable}, Run::normal,
                  {R::none}, std::nullopt, "", true, {once}},
        ClaimCase{"UnavailableBesideACopyThatIsGoingGoesOnAndListens", {L::unavailable},
                  Run::normal, {R::going}, std::nullopt, "", true, {once}},
        ClaimCase{"UnavailableInASceneGoesOn", {L::unavailable}, Run::sceneOrSnapshot, {},
                  std::nullopt, "", false, {}}),
    [](const ::testing::TestParamInfo<ClaimCase>& test) { return std::string(test.param.name); });

// Checks the decision together with the path to it: how often the lock was looked at, and what was
// sent with which patience.
TEST_P(InstanceClaimTest, Decides) {
  const ClaimCase& test = GetParam();
  const AppDelegate::Claim decided = claim(test, {"ombrel://play?game=steam:10"});
  // Has to be an ASSERT: the block below dereferences both optionals, and this equality makes sure
  // that they are either both set or both empty.
  ASSERT_EQ(decided.exit.has_value(), test.exitStatus.has_value());
  if (decided.exit) {
    EXPECT_EQ(decided.exit->status, *test.exitStatus);
    EXPECT_EQ(decided.exit->standardError, test.standardError);
    EXPECT_EQ(decided.exit->standardOutput, "");
  }
  EXPECT_EQ(decided.listens, test.listens);
  // The acquire callback catches a look too many; this catches one too few, such as a claim that
  // gives up without looking again.
  EXPECT_EQ(looks, test.looks.size());
  // The last look decides whether the claim owns the lock: {heldElsewhere, acquired} must give a
  // lock, {heldElsewhere, heldElsewhere} none. Each row needs at least one look, since back() on
  // an empty vector is undefined.
  EXPECT_EQ(decided.lock != nullptr, test.looks.back() == Lock::acquired);
  // The error of an unavailable lock must reach the caller even when the start ends because
  // another copy took the links.
  EXPECT_EQ(decided.lockError,
            test.looks.front() == Lock::unavailable ? std::optional<int>(EROFS) : std::nullopt);
  // Compares the number of messages as well as the patience of each, so a row with an empty list
  // proves that nothing was sent.
  EXPECT_EQ(patiences, test.asked);
  for (const Message& message : sent)
    EXPECT_EQ(message, (Message{.activate = true, .urls = {"ombrel://play?game=steam:10"}}));
  // A copy that said it is going is named in the log.
  const bool wentAway = !test.answers.empty() && test.answers.front() == Reply::going;
  // The event is expected exactly when the first answer was going and the lock was read as held.
  // With an unavailable lock the same answer must leave the log without it.
  EXPECT_EQ(testing::loggedEvents("instance", "activation.holder-going").empty(),
            !wentAway || test.looks.front() == Lock::unavailable);
}

// Covers the cap on links in one message: the surplus is dropped from the end and counted in the
// log, and the start still ends with 0.
TEST(InstanceClaimLinksTest, HandsOverTheFirstLinksThatFitAndLogsTheRest) {
  testing::TempDataRoot root;
  std::vector<std::string> links;
  // Eight links over the cap, each with its own number, so the comparison below shows which links
  // were kept and in what order.
  for (std::size_t index = 0; index < InstanceChannel::mostURLs + 8; ++index)
    links.push_back("ombrel://play?game=steam:" + std::to_string(index));
  std::vector<Message> sent;
  const AppDelegate::Claim decided = AppDelegate::claim({
      .sceneOrSnapshot = false,
      .links = links,
      .acquire = [] { return InstanceLock::Outcome(InstanceLock::HeldByAnotherCopy{}); },
      .forward =
          [&](const Message& message, Patience) {
            sent.push_back(message);
            return Reply::taken;
          },
  });
  ASSERT_TRUE(decided.exit.has_value());
  EXPECT_EQ(decided.exit->status, 0);
  // One message only: the surplus links must not follow in a second one. The ASSERT also protects
  // the read of sent[0].
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<std::string> first(links.begin(), links.begin() + InstanceChannel::mostURLs);
  EXPECT_EQ(sent[0].urls, first);
  const auto dropped = testing::loggedEvents("instance", "links.dropped");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0]["count"], 8);
}

// ---- A start without a display.

struct DisplayCase {
  const char* name;
  EnvironmentMap environment;
  std::vector<std::string> arguments;
  // Whether the start is refused.
  bool refused;
};

// Needs no state of its own, since the verdict is worked out from the arguments passed in.
class DisplayVerdictTest : public ::testing::TestWithParam<DisplayCase> {};

// The probe for a display is passed in as a callback, so no X server is needed to run these rows.
TEST_P(DisplayVerdictTest, RefusesOnlyAnX11StartThatReachesNoDisplay) {
  const DisplayCase& test = GetParam();
  // The program's name comes first, as in argv, so the row's own arguments start at index 1.
  std::vector<std::string> arguments{"ombrel"};
  arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
  // Only ":0" answers.
  const auto verdict = OmbrelApp::displayVerdict(
      test.environment, arguments, [](const std::string& display) { return display == ":0"; });
  ASSERT_EQ(verdict.has_value(), test.refused);
  if (verdict) {
    EXPECT_EQ(verdict->status, 1);
    EXPECT_EQ(verdict->standardError,
              "Ombrel needs a graphical session: start it from your desktop, or with DISPLAY "
              "naming a running X server.\n");
  }
}

// The pairs show what wins. "--display :9" is refused although DISPLAY names the answering :0, so
// the argument beats the variable. "xcb;XCB:opt" is refused because both entries mean xcb,
// whatever the case or the options after the colon, while "wayland;xcb" passes because one entry
// is another platform.
INSTANTIATE_TEST_SUITE_P(
    Starts, DisplayVerdictTest,
    ::testing::Values(
        DisplayCase{"NoDisplayAtAll", {}, {}, true},
        DisplayCase{"EmptyDisplay", {{"DISPLAY", ""}}, {}, true},
        DisplayCase{"DisplayThatDoesNotAnswer", {{"DISPLAY", ":57"}}, {}, true},
        DisplayCase{"DisplayThatAnswers", {{"DISPLAY", ":0"}}, {}, false},
        DisplayCase{"X11AskedForWithoutADisplay", {{"QT_QPA_PLATFORM", "xcb"}}, {}, true},
        DisplayCase{"X11ListWithoutADisplay", {{"QT_QPA_PLATFORM", "xcb;XCB:opt"}}, {}, true},
        DisplayCase{"DisplayArgumentThatAnswers", {}, {"-display", ":0"}, false},
        DisplayCase{"DisplayArgumentThatDoesNotAnswer",
                    {{"DISPLAY", ":0"}},
                    {"--display", ":9"},
                    true},
        DisplayCase{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        DisplayCase{"OffscreenArgument", {{"QT_QPA_PLATFORM", "xcb"}}, {"-platform", "offscreen"},
                    false},
        DisplayCase{"ListWithAnotherPlatform", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, false},
        DisplayCase{"WaylandSession", {{"XDG_SESSION_TYPE", "wayland"}}, {}, false}),
    [](const ::testing::TestParamInfo<DisplayCase>& test) {
      // GoogleTest accepts only letters, digits and underscores in these names and requires them
      // to be unique within the suite.
      return std::string(test.param.name);
    });

struct PlatformCase {
  const char* name;
  EnvironmentMap environment;
  std::vector<std::string> arguments;
  // The platform to start with, or nullopt when the environment or the arguments already name one
  // and that choice has to stand.
  std::optional<std::string> platform;
};

class DefaultPlatformTest : public ::testing::TestWithParam<PlatformCase> {};

// Qt left to pick in a Wayland session looks for a plugin Debian's Qt here doesn't have.
TEST_P(DefaultPlatformTest, StartsOnX11UnlessThePlayerNamesAPlatform) {
  const PlatformCase& test = GetParam();
  std::vector<std::string> arguments{"ombrel"};
  arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
  EXPECT_EQ(OmbrelApp::defaultPlatform(test.environment, arguments), test.platform);
}

// An empty QT_QPA_PLATFORM counts as not set and still gives xcb. Both spellings, -platform and
// --platform, count as the player's choice, even when the platform named is wayland.
INSTANTIATE_TEST_SUITE_P(
    Starts, DefaultPlatformTest,
    ::testing::Values(
        PlatformCase{"WaylandSession",
                     {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"},
                      {"DISPLAY", ":0"}},
                     {},
                     "xcb"},
        PlatformCase{"X11Session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {}, "xcb"},
        PlatformCase{"EmptyVariable", {{"QT_QPA_PLATFORM", ""}}, {}, "xcb"},
        PlatformCase{"NamedInTheEnvironment", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, std::nullopt},
        PlatformCase{"NamedAsAnArgument", {}, {"-platform", "wayland"}, std::nullopt},
        PlatformCase{"NamedWithTwoDashes", {}, {"--platform", "offscreen"}, std::nullopt}),
    [](const ::testing::TestParamInfo<PlatformCase>& test) {
      return std::string(test.param.name);
    });

}  // namespace
}  // namespace ombrel
