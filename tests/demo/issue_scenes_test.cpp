/*
 * Holds the issue scenes to the issue codes they stand for. The scene list is compared with the
 * codes IssueTexts::raisedHere accepts, so a newly accepted code needs a scene of its own.
 * IssueSample's contexts, scopes, log names and captions are then checked for chosen codes without
 * a window. The remaining tests open scenes through ShownScene, to compare the full card with the
 * compact one and to picture the whole list.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/issue_code.h"
#include "demo/demo_scenes.h"
#include "demo/issue_sample.h"
#include "model/issue_texts.h"
#include "scene_pictures.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using testing::ShownScene;
using testing::childrenOf;
using testing::sceneNamed;

TEST(IssueScenes, OneSceneForEachCodeInTheCodesOrder) {
  const std::vector<DemoScene> scenes = DemoScenes::issues();
  std::vector<IssueCode> codes;
  for (IssueCode code : issue_code::allCases())
    if (IssueTexts::raisedHere(code)) codes.push_back(code);
  // Has to stop the test on a mismatch, because the loop indexes the scenes by the number of
  // codes.
  ASSERT_EQ(scenes.size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(scenes[i].id, "issue-" + std::string(rawValue(codes[i])));
    EXPECT_EQ(scenes[i].size, (DemoScene::Size{960, 460}));
    EXPECT_TRUE(scenes[i].root.is<DemoRootKind::Content>());
    EXPECT_FALSE(scenes[i].reduceMotion || scenes[i].highContrast || scenes[i].live);
    // The scene carries a default state, so what the cards show has to come from the scene's root.
    EXPECT_EQ(scenes[i].state, ViewState{});
  }
  // A computer that isn't x86-64 comes first; nothing here raises another system's version.
  EXPECT_EQ(scenes.front().id, "issue-" + std::string(rawValue(IssueCode::rosettaMissing)));
  // The loop above would follow any reordering of allCases(); these fixed positions pin the order
  // itself.
  EXPECT_EQ(scenes[1].id, "issue-" + std::string(rawValue(IssueCode::unsupportedVolume)));
  EXPECT_EQ(scenes.back().id, "issue-" + std::string(rawValue(IssueCode::unexpected)));
}

// Each code's scope and log name, as the sample context makes them.
struct ScopeCase {
  IssueCode code;
  std::string scopeKey;
  // Empty when the issue names no log.
  std::optional<std::string> log;
};

TEST(IssueScenes, ScopesAndLogNamesFollowTheSampleContext) {
  // The log depends on the code and not on the scope alone: lowDiskInstall and windowsFileMissing
  // are both game:cs2, yet one names steam-client.log and the other games/cs2-launch.log.
  const std::vector<ScopeCase> cases{
      {IssueCode::anotherCopyRunning, "app", std::nullopt},
      {IssueCode::restoredFromBackup, "app", std::nullopt},
      {IssueCode::diagnosticsFailed, "app", "diagnostics-zip.log"},
      {IssueCode::engineDamaged, "engine", "engine-extract.log"},
      {IssueCode::installerUnverified, "store:steam", "steam-installer.log"},
      {IssueCode::battlenetInstallTimeout, "store:battlenet", "battlenet-installer.log"},
      {IssueCode::battlenetUpdateLoop, "store:battlenet", "battlenet-installer.log"},
      {IssueCode::lowDiskInstall, "game:cs2", "steam-client.log"},
      {IssueCode::unexpected, "game:cs2", "steam-client.log"},
      {IssueCode::windowsFileMissing, "game:cs2", "games/cs2-launch.log"},
      {IssueCode::windowsComponentFailed, "game:cs2", "games-installer.log"},
      {IssueCode::importCopyFailed, "game:cs2", "import-cs2.log"},
  };
  for (const ScopeCase& expected : cases) {
    SCOPED_TRACE(std::string(rawValue(expected.code)));
    const Issue issue = IssueSample::issue(expected.code);
    EXPECT_EQ(issue.scope.key(), expected.scopeKey);
    EXPECT_EQ(issue.log, expected.log);
    // The caption joins the scene id, the scope key and the help address with middle dots, so for
    // engineDamaged the middle part is "engine".
    EXPECT_EQ(IssueSample::caption(expected.code),
              "issue-" + std::string(rawValue(expected.code)) + " \u00b7 " + expected.scopeKey +
                  " \u00b7 " + issue.helpURL());
  }
}

TEST(IssueScenes, ContextChangesOnlyTheCodesThatNeedThem) {
  // gameDidntStart serves as the plain context that the other codes below depart from.
  const IssueContext base = IssueSample::context(IssueCode::gameDidntStart);
  EXPECT_EQ(base.game, "Counter-Strike 2");
  EXPECT_EQ(base.store, Store::steam);
  EXPECT_FALSE(base.neededBytes.has_value());

  const IssueContext loop = IssueSample::context(IssueCode::battlenetUpdateLoop);
  EXPECT_EQ(loop.game, "Overwatch");
  EXPECT_EQ(loop.gameID, "overwatch");
  EXPECT_TRUE(loop.restartFixes);

  const IssueContext missing = IssueSample::context(IssueCode::windowsFileMissing);
  EXPECT_FALSE(missing.store.has_value());
  // Stops before the component is dereferenced if it is absent.
  ASSERT_TRUE(missing.component.has_value());
  EXPECT_EQ(missing.component->id, WindowsComponent::ID::visualC2015to2022);
  EXPECT_EQ(missing.missingFiles, std::vector<std::string>{"mfc140u.dll"});

  // The amount is above the 32-bit limit of 4,294,967,295, so it has to be kept in a 64-bit type.
  EXPECT_EQ(IssueSample::context(IssueCode::lowDiskInstall).neededBytes, 38'400'000'000);
}

// Both cards show one issue; only the compact form and the open details differ. The update
// loop's texts name Overwatch while the title line keeps the sample's game.
TEST(IssueScenes, TheTwoCardsShowOneIssue) {
  for (IssueCode code : {IssueCode::battlenetUpdateLoop, IssueCode::lowDiskInstall,
                         IssueCode::diagnosticsFailed, IssueCode::windowsFileMissing}) {
    SCOPED_TRACE(std::string(rawValue(code)));
    ShownScene shown(sceneNamed("issue-" + std::string(rawValue(code))));
    auto* sample = shown.content<IssueSample>();
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(sample->fullCard(), nullptr);
    ASSERT_NE(sample->compactCard(), nullptr);
    EXPECT_EQ(sample->fullCard()->inputs().issue, sample->compactCard()->inputs().issue);
    EXPECT_FALSE(sample->fullCard()->inputs().compact);
    EXPECT_FALSE(sample->fullCard()->showDetails());
    EXPECT_TRUE(sample->compactCard()->inputs().compact);
    EXPECT_FALSE(sample->fullCard()->inputs().onHelp);
    // A set, because both cards may show the same text; only its presence counts, not how often it
    // appears.
    std::set<std::string> texts;
    for (TextBlock* block : childrenOf<TextBlock>(sample)) texts.insert(block->text());
    EXPECT_TRUE(texts.contains("Counter-Strike 2"));
    EXPECT_TRUE(texts.contains(IssueSample::caption(code)));
    if (code == IssueCode::battlenetUpdateLoop) {
      EXPECT_EQ(sample->fullCard()->inputs().issue.scope.key(), "store:battlenet");
    }
    // The full card stays inside its column and the compact one inside its panel.
    EXPECT_LE(sample->fullCard()->width(), 470);
    // geometry() is relative to the parent, so the card's right edge can be compared with the
    // parent's width. QRect::right() is left plus width minus 1: a card filling a 300-wide panel
    // from 0 gives 299.
    EXPECT_LE(sample->compactCard()->geometry().right(), sample->compactCard()->parentWidget()->width());
  }
}

// Every scene pictured for review.
TEST(IssueScenes, EveryScenePictured) {
  for (const DemoScene& scene : DemoScenes::issues()) {
    // Made inside the loop, so each scene's window is gone before the next one opens.
    ShownScene shown(scene);
    ASSERT_NE(shown.content<IssueSample>(), nullptr) << scene.id;
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
