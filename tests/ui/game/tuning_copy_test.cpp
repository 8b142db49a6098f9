/*
 * Checks the texts beside the switch that records a tuning session: the status line for its
 * states, the footnote, and the button that opens the folder.
 */
#include "ui/game/tuning_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/brand.h"

namespace ombrel {
namespace {

TEST(TuningCopy, SwitchStatusByState) {
  struct Case {
    const char* what;
    TuningSwitch state;
    std::optional<std::string> status;
  };
  // Recording wins over armed and needs no store. Armed gives a line only when a store is known,
  // because the sentence names it; a store alone, with the switch off, says nothing.
  for (const Case& c : std::vector<Case>{
           {"off", {false, false, std::nullopt}, std::nullopt},
           {"off with a store", {false, false, "Steam"}, std::nullopt},
           {"armed without a store", {true, false, std::nullopt}, std::nullopt},
           {"armed for a store", {true, false, "Steam"}, "Steam restarts for it when you press Play."},
           {"recording", {true, true, "Steam"}, "Recording this session."},
           {"recording, not armed, no store", {false, true, std::nullopt}, "Recording this session."},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TuningCopy::status(c.state), c.status);
  }
}

TEST(TuningCopy, TextsNameTheAppAndTheFileManager) {
  EXPECT_EQ(TuningCopy::footnote(),
            "For your next session only, " + std::string(Brand::name) +
                " records frame times and what the engine compiled, then saves them in a folder "
                "to send with a support request.");
  // The text speaks of the file manager, whatever the function's name suggests.
  EXPECT_EQ(TuningCopy::showInFinder(), "Show in the file manager");
}

}  // namespace
}  // namespace ombrel
