// The page scenes of a game's shader cache and of a saved tuning session show their lines
// on the game page, from the scene's state and its stand-in learned counts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <optional>
#include <string>
#include <vector>

#include "demo/page_scene_window.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/game_page_view.h"
#include "ui/game/shader_line.h"
#include "ui/game/tuning_session_line.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/page_card.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

TEST(ShaderScenes, EachShowsItsSentenceAndOnlyPreparingHasAMeter) {
  const testing::TempDataRoot data;
  // The count does two jobs: its text is what stands by the meter, and its absence means that the
  // line must have no meter.
  struct Case {
    const char* scene;
    std::string sentence;
    std::optional<std::string> count;
  };
  // The figures of the preparing scene belong together: 20,029 in all less 18,789 ready leaves the
  // 1,240 of its sentence. A change to one of them in the scene has to be carried through both
  // texts.
  for (const Case& c : std::vector<Case>{
           {"home-shaders-ready", "20,029 shaders ready on this computer.", std::nullopt},
           {"home-shaders-preparing", "Getting 1,240 shaders ready in the background as you play.",
            "18,789 of 20,029 ready"},
           {"home-shaders-first-play",
            "Shaders are saved as you play, so stutter fades the more you play.", std::nullopt},
           {"home-game-updated",
            "Updated since you last played, so it may stutter at first while new shaders are "
            "built.",
            std::nullopt},
       }) {
    SCOPED_TRACE(c.scene);
    testing::ShownScene shown(testing::sceneNamed(c.scene));
    auto* window = shown.content<PageSceneWindow>();
    ASSERT_NE(window, nullptr);
    ShaderLine* line = window->page()->cards()->shaderLine();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->sentence()->text(), c.sentence);
    // Stops the test on a mismatch, since the block below reads the meter through its pointer
    // whenever a count is expected.
    ASSERT_EQ(line->meter() != nullptr, c.count.has_value());
    if (c.count) {
      EXPECT_EQ(line->count()->text(), *c.count);
      EXPECT_TRUE(line->meter()->filled());
    }
    shown.picture();
  }
}

TEST(ShaderScenes, TheTuningNoticeShowsItsLineAndClosingItHidesIt) {
  const testing::TempDataRoot data;
  for (const char* id : {"home-tuning-saved", "home-tuning-failed"}) {
    SCOPED_TRACE(id);
    testing::ShownScene shown(testing::sceneNamed(id));
    auto* window = shown.content<PageSceneWindow>();
    ASSERT_NE(window, nullptr);
    TuningSessionLine* line = window->page()->cards()->tuningLine();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    // The two scenes differ in what the line offers: a saved session has a show button and a hint,
    // a failed one has neither.
    const bool saved = std::string(id) == "home-tuning-saved";
    EXPECT_EQ(line->showButton() != nullptr, saved);
    EXPECT_EQ(line->hint() != nullptr, saved);
    shown.picture();
    // The demo model shows no folder; the close button still takes the line away.
    if (saved) line->showButton()->click();
    // The show button is clicked first where there is one, so this also proves that using it does
    // not stop the line from being closed.
    static_cast<QAbstractButton*>(line->closeButton())->click();
    // Lets pending events run, so that work put off by the click is done before the cards are
    // asked again.
    QApplication::processEvents();
    // The question goes to the cards and not to the earlier pointer, which must not be used once
    // the line has been taken away.
    EXPECT_EQ(window->page()->cards()->tuningLine(), nullptr);
  }
}

}  // namespace
}  // namespace ombrel
