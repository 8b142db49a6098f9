/*
 * Checks the plain values and rules that clip capture rests on, without recording a screen: which
 * processes belong to a target, how many bytes the ring may hold, when dropped pictures lower the
 * rate or the size, and how a failure becomes an error with a kind, a path and a message. The
 * inputs are mostly literals, and two tables walk through the limits row by row. The last test
 * drives the demo capture through start and save, where the save is expected to fail.
 */
#include "clips/clip_capture_model.h"

#include <gtest/gtest.h>

#include "platform/user_folders.h"

namespace ombrel {
namespace {

// The two targets differ by half a second in since alone, and the session text keeps one decimal,
// so it tells them apart. Process 10 is listed and needs no program name. Process 12 isn't listed,
// so it belongs to the target only through a listed name, and a missing name is no match.
TEST(ClipTarget, SessionsTellPlaysApartAndOwnershipNeedsAMatch) {
  ClipTarget a{"steam-1", "Game", {10, 11}, {"game.exe"}, Date::fromUnixSeconds(1700000000.0)};
  ClipTarget b = a;
  b.since = Date::fromUnixSeconds(1700000000.5);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.session(), "steam-1 1700000000.0");
  EXPECT_EQ(b.session(), "steam-1 1700000000.5");
  EXPECT_TRUE(a.owns(10, std::nullopt));
  EXPECT_FALSE(a.owns(12, std::nullopt));
  EXPECT_TRUE(a.owns(12, std::string("game.exe")));
  EXPECT_FALSE(a.owns(12, std::string("other.exe")));
}

TEST(ClipCaptureSettings, AnUnknownLengthTakesTheThirtySecondBudget) {
  EXPECT_EQ(ClipCaptureSettings(45, ClipQuality::standard).ringByteLimit(), 93'000'000);
  EXPECT_EQ(ClipCaptureSettings(ClipLength::s120, ClipQuality::high).ringByteLimit(), 484'000'000);
}

TEST(ClipCaptureEvent, EqualByCaseAndMessage) {
  EXPECT_NE(ClipCaptureEvent::stopped(ClipStopReason::failed("a")),
            ClipCaptureEvent::stopped(ClipStopReason::failed("b")));
  EXPECT_EQ(ClipCaptureEvent::waitingForWindow(), ClipCaptureEvent::waitingForWindow());
  EXPECT_NE(ClipCaptureEvent::waitingForWindow(), ClipCaptureEvent::recording());
  // The reason counts beside the message: a failure with an empty message is still not a denied
  // access.
  EXPECT_NE(ClipCaptureEvent::stopped(ClipStopReason::accessDenied()),
            ClipCaptureEvent::stopped(ClipStopReason::failed("")));
}

std::exception_ptr systemError(int value) {
  return std::make_exception_ptr(std::system_error(value, std::generic_category(), "write"));
}

// A failure wrapped in others, as a writer passes on what went wrong underneath.
std::exception_ptr wrapped(std::exception_ptr inner, int levels) {
  for (int i = 0; i < levels; ++i) {
    try {
      std::rethrow_exception(inner);
    } catch (...) {
      // throw_with_nested picks up the exception being handled, so it has to run inside the outer
      // handler. Each pass adds one layer, and with no levels the error comes back as it was.
      try {
        std::throw_with_nested(std::runtime_error("outer"));
      } catch (...) {
        inner = std::current_exception();
      }
    }
  }
  return inner;
}

TEST(ClipPace, DroppedPicturesStepARecordingDownOneStepAtATime) {
  struct Case {
    const char* name;
    ClipStep from;
    std::int64_t dropped;
    std::int64_t expected;
    bool canShrink;
    ClipStep to;
  };
  // A step down needs more than one dropped picture in ten, and five are not enough even then: 5
  // of 30 is a sixth and changes nothing, 30 of 300 is exactly a tenth and stays, 31 moves on.
  // Losing all 300 still goes down one step only. An expected count of zero leaves the step alone.
  const Case cases[] = {
      {"none dropped", ClipStep::full, 0, 300, true, ClipStep::full},
      {"five is a hiccup, whatever the span", ClipStep::full, 5, 30, true, ClipStep::full},
      {"one in ten is still worth 60 a second", ClipStep::full, 30, 300, true, ClipStep::full},
      {"more than one in ten", ClipStep::full, 31, 300, true, ClipStep::halfRate},
      {"all of them", ClipStep::full, 300, 300, true, ClipStep::halfRate},
      {"at 30 a second, then 720p", ClipStep::halfRate, 16, 150, true, ClipStep::smaller},
      {"at 30 a second, one in ten", ClipStep::halfRate, 15, 150, true, ClipStep::halfRate},
      {"already 720p: stays at 30", ClipStep::halfRate, 150, 150, false, ClipStep::halfRate},
      {"the last step", ClipStep::smaller, 150, 150, true, ClipStep::smaller},
      {"an empty span", ClipStep::full, 10, 0, true, ClipStep::full},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipPace::next(c.from, c.dropped, c.expected, c.canShrink), c.to) << c.name;
  }
  EXPECT_EQ(ClipPace::frameRate(ClipStep::full), 60);
  EXPECT_EQ(ClipPace::frameRate(ClipStep::halfRate), 30);
  EXPECT_EQ(ClipPace::targetHeight(ClipStep::smaller, 1440), 720);
  EXPECT_EQ(ClipPace::targetHeight(ClipStep::halfRate, 1080), 1080);
}

TEST(ClipSaveError, SystemErrorsMapByErrnoThroughNestedErrors) {
  const std::filesystem::path folder = "/srv/clips";
  struct Case {
    std::exception_ptr error;
    ClipSaveError::Kind kind;
  };
  // A bare runtime_error gives writeFailed, so the wrapped rows pass only when the nested cause is
  // looked up, here up to three layers down. The last row throws an int, which a handler for
  // std::exception doesn't catch.
  const Case table[] = {
      {systemError(ENOSPC), ClipSaveError::Kind::diskFull},
      {systemError(EDQUOT), ClipSaveError::Kind::diskFull},
      {systemError(EACCES), ClipSaveError::Kind::notWritable},
      {systemError(EPERM), ClipSaveError::Kind::notWritable},
      {systemError(EROFS), ClipSaveError::Kind::notWritable},
      {systemError(EIO), ClipSaveError::Kind::writeFailed},
      // 69 is the quota error elsewhere; here it is not, and maps to nothing special.
      {systemError(69), ClipSaveError::Kind::writeFailed},
      {wrapped(systemError(ENOSPC), 1), ClipSaveError::Kind::diskFull},
      {wrapped(systemError(EROFS), 3), ClipSaveError::Kind::notWritable},
      {std::make_exception_ptr(std::filesystem::filesystem_error(
           "mkdir", std::make_error_code(std::errc::no_space_on_device))),
       ClipSaveError::Kind::diskFull},
      {std::make_exception_ptr(ClipSaveError::nothingYet()), ClipSaveError::Kind::nothingYet},
      {wrapped(std::make_exception_ptr(ClipSaveError::diskFull()), 2),
       ClipSaveError::Kind::diskFull},
      {std::make_exception_ptr(std::runtime_error("odd")), ClipSaveError::Kind::writeFailed},
      {std::make_exception_ptr(42), ClipSaveError::Kind::writeFailed},
  };
  for (std::size_t i = 0; i < std::size(table); ++i) {
    EXPECT_EQ(ClipSaveError::from(table[i].error, folder).kind(), table[i].kind) << "row " << i;
  }
}

TEST(ClipSaveError, MessagesNameTheFolderWithATilde) {
  auto folders = std::make_shared<FixedUserFolders>("/home/ann", "/home/ann/.local/share",
                                                    "/home/ann/Videos");
  // A fixed home makes the tilde independent of the machine: /home/ann is shortened, while /tmp/x
  // below lies outside it and is shown whole.
  auto scope = UserFolders::sharedHolder().override(folders);
  const auto error = ClipSaveError::from(systemError(EACCES), "/home/ann/Videos/Ombrel/Game");
  EXPECT_EQ(error.path(), "~/Videos/Ombrel/Game");
  EXPECT_NE(error.message().find("can’t write to ~/Videos/Ombrel/Game. Choose another folder in "
                                 "Settings."),
            std::string::npos);
  EXPECT_EQ(error.errorCode(), "not-writable");
  EXPECT_EQ(ClipSaveError::writeFailed("/tmp/x").message(), "The clip couldn’t be written to /tmp/x.");
  EXPECT_EQ(ClipSaveError::diskFull().errorCode(), "disk-full");
}

TEST(ClipSaveError, RoomNeedsTheHeadroomBesideTheClip) {
  // A clip of no bytes needs 50'000'000 free, and exactly that many is enough; a single byte of
  // clip on top no longer fits.
  EXPECT_TRUE(ClipSaveError::fits(0, 50'000'000));
  EXPECT_FALSE(ClipSaveError::fits(1, 50'000'000));
  EXPECT_FALSE(ClipSaveError::fits(0, 40'000'000));
}

TEST(DemoClipCapture, ReportsRecordingAtOnceAndSavesNothing) {
  DemoClipCapture capture;
  std::vector<ClipCaptureEvent> events;
  // No queue is drained here, so the event, and further down the result, must arrive before the
  // call returns.
  capture.start({}, {}, [&](const ClipCaptureEvent& event) { events.push_back(event); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], ClipCaptureEvent::recording());
  std::optional<ClipSaveResult> result;
  capture.save(30, "/nowhere/clip.mp4", [&](ClipSaveResult r) { result = std::move(r); });
  ASSERT_TRUE(result);
  ASSERT_TRUE(std::holds_alternative<ClipSaveError>(*result));
  EXPECT_EQ(std::get<ClipSaveError>(*result).message(), "Clips aren’t recording this game.");
  EXPECT_FALSE(std::filesystem::exists("/nowhere"));
}

}  // namespace
}  // namespace ombrel
