// A game whose pipeline cache still has learned shaders to make ready shows, on its page in
// the wired window, the sentence from its page facts and the meter with the learned count the
// line read from the cache off the main thread.
#include "live_library.h"
#include "core/paths.h"
#include "support/qt/child_views.h"
#include "ui/game/shader_line.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

class ShaderLineWindowTest : public testing::LiveLibrary {
 protected:
  void startWithPipelineCache() {
    writeGames(1);
    start({.adjust = [](ModelSetup& setup) {
      setup.engineFeatures = [] { return std::set<std::string>{"pipeline-cache"}; };
    }});
  }
  void writeSummary(std::int64_t learned, std::int64_t ready) {
    // An added game keeps a cache of its own.
    const fs::path pipelines = Paths::game("g0") / "cache" / "pipelines";
    fs::create_directories(pipelines);
    testing::writeFile(pipelines / "summary.json",
                       R"({"format": "ombrel-pipeline-cache", "learned": )" +
                           std::to_string(learned) + R"(, "ready": )" + std::to_string(ready) +
                           "}");
  }
  ShaderLine* line() {
    serve();
    if (!window) return nullptr;
    for (ShaderLine* shown : testing::childViews<ShaderLine>(*window, "shaderLine"))
      if (shown->isVisible()) return shown;
    return nullptr;
  }
};

TEST_F(ShaderLineWindowTest, TheMeterCountsWhatTheGamesCacheLearned) {
  // Written before the start: the first page's facts are read as the window opens.
  writeSummary(2000, 1850);
  startWithPipelineCache();
  model->select("g0");
  publishView();
  ASSERT_TRUE(serveUntil([&] { return line() && line()->count(); }))
      << "the page shows the line with its count";
  EXPECT_EQ(line()->sentence()->text(), "Getting 150 shaders ready in the background as you play.");
  EXPECT_EQ(line()->count()->text(), "1,850 of 2,000 ready");
  EXPECT_DOUBLE_EQ(line()->meter()->fraction(), 0.925);
  testing::savePicture(*window, "shader_line_window");

  // Prepared since: the page's facts read again say ready, and the meter goes.
  writeSummary(2000, 2000);
  model->loadGamePage("g0");
  ASSERT_TRUE(serveUntil([&] {
    return line() && line()->sentence()->text() == "2,000 shaders ready on this computer.";
  }));
  EXPECT_EQ(line()->meter(), nullptr);
}

}  // namespace
}  // namespace ombrel
