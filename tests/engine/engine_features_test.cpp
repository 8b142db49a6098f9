/*
 * Checks how an engine's feature list is read and completed. The parameterised cases each put one
 * manifest, or none, into a fresh temporary folder and read it back through
 * `EngineFeatures::read`. The plain tests build lists directly, to pin exact name matching, the
 * tables of names and labels, and the feature that another one brings along.
 */
#include "engine/engine_features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace ombrel {
namespace {

// `expected` is compared element by element with `names()`, so it must be in the order that
// `names()` gives, not in the order of the manifest.
struct ReadCase {
  const char* name;
  // nullptr: no runtime.json at all.
  const char* manifest;
  std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class EngineFeaturesRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(EngineFeaturesRead, ReadsTheDeclaredList) {
  testing::TempDir engine;
  if (GetParam().manifest != nullptr)
    testing::writeFile(engine / "runtime.json", GetParam().manifest);
  const EngineFeatures features = EngineFeatures::read(engine.path());
  EXPECT_EQ(std::vector<std::string>(features.names().begin(), features.names().end()),
            GetParam().expected);
}

// A list is taken whole or not at all: one number among the texts leaves no features, even though
// "metalfx" is valid. Unknown names are kept and repeated ones collapse. The lambda's result
// becomes part of the test name, so each `name` must be unique and made of characters GoogleTest
// accepts.
INSTANTIATE_TEST_SUITE_P(
    Manifests, EngineFeaturesRead,
    ::testing::Values(ReadCase{"NoManifest", nullptr, {}},
                      ReadCase{"PipelineCacheBringsLowLatency",
                               R"({"features": ["pipeline-cache"]})",
                               {"low-latency", "pipeline-cache"}},
                      ReadCase{"Null", R"({"features": null})", {}},
                      ReadCase{"NoKey", R"({"version": "1.0"})", {}},
                      ReadCase{"SingleText", R"({"features": "metalfx"})", {}},
                      ReadCase{
                          "NumberAmongTexts", R"({"features": ["metalfx", 3, "game-env"]})", {}},
                      ReadCase{"DuplicatesAndUnknownNames",
                               R"({"features": ["metalfx", "metalfx", "no-such-feature"]})",
                               {"metalfx", "no-such-feature"}},
                      ReadCase{"NotJSON", "features: metalfx", {}},
                      ReadCase{"NotAnObject", R"(["metalfx"])", {}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

TEST(EngineFeatures, NamesCompareExactly) {
  const EngineFeatures features({"MetalFX"});
  EXPECT_FALSE(features.contains(EngineFeature::metalFX));
  EXPECT_TRUE(features.contains("MetalFX"));
}

TEST(EngineFeatures, KnowsTwentySixNamesAndEightLabels) {
  EXPECT_EQ(EngineFeature::all().size(), 26u);
  std::vector<std::string_view> labelled;
  for (const auto& [feature, label] : EngineFeature::labels()) labelled.push_back(feature);
  // The comparison covers order too, so moving a label in the table fails here.
  EXPECT_EQ(labelled, (std::vector<std::string_view>{
                          "metalfx", "low-latency", "raw-clicks", "pipeline-cache", "frame-summary",
                          "metalfx-dlss-experimental", "frame-generation-experimental",
                          "dxmt-d3d12-experimental"}));
}

TEST(EngineFeatures, TheImplicationHoldsForReleaseListsToo) {
  EXPECT_TRUE(EngineFeatures({"pipeline-cache"}).contains(EngineFeature::lowLatency));
  EXPECT_FALSE(EngineFeatures({"low-latency"}).hasPipelineCache());
  // Naming the implied feature as well makes no difference: both lists end up with the same two
  // names.
  EXPECT_EQ(EngineFeatures({"low-latency", "pipeline-cache"}), EngineFeatures({"pipeline-cache"}));
}

}  // namespace
}  // namespace ombrel
