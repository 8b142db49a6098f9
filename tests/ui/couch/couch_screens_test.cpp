// The displays couch mode offers, from the screens Qt reports: screens showing the same part of
// the desktop are mirrors of one of them.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/couch/couch_view.h"

namespace ombrel {
namespace {

TVDisplay display(std::uint32_t id, bool builtIn, bool main) {
  TVDisplay made;
  made.id = id;
  made.name = "Display " + std::to_string(id);
  made.builtIn = builtIn;
  made.main = main;
  made.width = 1920;
  made.height = 1080;
  return made;
}

TEST(CouchScreensTest, ScreensOnTheSameRectangleMirrorOneOfThem) {
  const QRect left(0, 0, 1920, 1080);
  const QRect right(1920, 0, 1920, 1080);
  struct Case {
    const char* name;
    std::vector<std::pair<TVDisplay, QRect>> screens;
    std::vector<std::optional<std::uint32_t>> mirrors;
  };
  const std::vector<Case> cases{
      {"extended", {{display(1, true, true), left}, {display(2, false, false), right}},
       {std::nullopt, std::nullopt}},
      // The TV shows the laptop's picture.
      {"mirroredOntoTheTV", {{display(1, true, true), left}, {display(2, false, false), left}},
       {std::nullopt, 1u}},
      // The main screen is the picture the others show, even when it isn't built in.
      {"mainIsTheTV", {{display(2, false, true), left}, {display(1, true, false), left}},
       {std::nullopt, 2u}},
      // Without the main screen among them, the built-in one is the source.
      {"builtInSource",
       {{display(3, false, true), right}, {display(4, false, false), left}, {display(1, true, false), left}},
       {std::nullopt, 1u, std::nullopt}},
      {"threeOnOne",
       {{display(1, true, true), left}, {display(2, false, false), left}, {display(3, false, false), left}},
       {std::nullopt, 1u, 1u}},
      // A stale mark from the screen itself is never kept.
      {"single", {{[] { TVDisplay d = display(1, true, true); d.mirrors = 9; return d; }(), left}},
       {std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TVDisplay> shown = CouchScreens::withMirrors(c.screens);
    ASSERT_EQ(shown.size(), c.mirrors.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].mirrors, c.mirrors[i]) << i;
      EXPECT_EQ(shown[i].id, c.screens[i].first.id);
    }
  }
  // A mirroring screen gets no "Open Couch Mode on" row.
  std::vector<TVDisplay> mirrored = CouchScreens::withMirrors(cases[1].screens);
  EXPECT_EQ(TVDisplays::tvChoices(mirrored, 1u).size(), 1u);
}

}  // namespace
}  // namespace ombrel
