/*
 * Builds the view states for a game that lacks a Windows component and turns them into page
 * scenes. gameContext names the game, offerState and failureState add their facts to it, issue
 * makes the Issue from them, and componentState puts that into a library whose other games are at
 * rest. The installing and installed scenes take the same library without an issue and add an
 * activity instead. All of them use the one fixture game, whose id links the issue, the activity
 * and the row.
 */
#include <optional>
#include <string>
#include <vector>

#include "bottles/windows_component.h"
#include "bottles/windows_component_failure.h"
#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "demo/game_settings_fixtures.h"
#include "model/issue_texts.h"

// An added game that needs a Microsoft redistributable: the missing file with a component
// offered, another offered and none, the component being installed and installed, and the three
// ways its installation fails.
namespace ombrel {
namespace {

namespace F = GameSettingsFixtures;

// The result is empty when the list has no component with this id, so callers have to cope with
// that.
std::optional<WindowsComponent> component(WindowsComponent::ID id) {
  return WindowsComponents::component(id, WindowsComponents::all());
}

IssueContext gameContext() {
  const GameItem game = F::hollowGarden();
  IssueContext context;
  context.game = game.title;
  context.gameID = game.id;
  return context;
}

// Starts from the library with the added game and stops whatever is being played. With an issue,
// the game's state refers to it by id, so the same issue must be in state.issues; both are set
// here together.
ViewState componentState(const std::optional<Issue>& issue) {
  const std::string id = F::hollowGarden().id;
  ViewState state = F::stateWithAddedGames(id);
  for (GameItem& game : state.games.edit()) {
    if (!game.state.is<GameState::Playing>()) continue;
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
  }
  if (issue) {
    DemoPage::edit(state, id,
                   [&](GameItem& game) { game.state = GameState::needsAttention(issue->id); });
    // Replaces the whole list, so this is the only issue in the state.
    state.issues = {*issue};
  }
  return state;
}

// The texts come from the code and the context, so the context must be filled in before this call.
// The log path is added afterwards.
Issue issue(IssueCode code, IssueContext context, std::string log) {
  Issue made = IssueTexts().issue(code, std::nullopt, context);
  made.log = std::move(log);
  return made;
}

// An empty `offered` gives the scene without an offer. Whether the component really contains the
// missing files is not checked here; the callers pair them.
ViewState offerState(std::vector<std::string> missing, std::optional<WindowsComponent> offered) {
  IssueContext context = gameContext();
  context.missingFiles = std::move(missing);
  context.component = std::move(offered);
  return componentState(issue(IssueCode::windowsFileMissing, context,
                              "games/" + F::hollowGarden().id + "-launch.log"));
}

// One activity in two phases. While installing it stands at 0.42 with a detail line and can be
// cancelled; once installed it is at 1.0, finished, and offers to play the game instead.
ViewState installState(bool installed) {
  const std::string id = F::hollowGarden().id;
  ViewState state = componentState(std::nullopt);
  const std::optional<WindowsComponent> vc = component(WindowsComponent::ID::visualC2015to2022);
  // If the component is not found, the title is made with an empty name and the scene is still
  // built.
  const std::string name = vc ? vc->name : std::string();
  ActivityItem activity{
      .id = "component-install",
      .scope = ActivityItem::Scope::game(id),
      .title = installed ? localized("%@ is installed", "", {name})
                         : localized("Installing %@", "", {name}),
      .detail = installed ? std::nullopt
                          : std::optional<std::string>(localized("Downloading from Microsoft")),
      .fraction = installed ? 1.0 : 0.42,
      .cancellable = !installed,
      .startedAt = DemoFixtures::now().adding(-14),
      .action = installed ? std::optional(ActivityAction::play(id)) : std::nullopt,
      .finished = installed,
      .kind = ActivityItem::Kind::other};
  state.activities = {std::move(activity)};
  // Play is disabled only while the installation runs; otherwise the game keeps the primary action
  // it has from componentState.
  if (!installed) {
    DemoPage::edit(state, id,
                   [](GameItem& game) { game.primary = PrimaryAction::disabled(localized("Play")); });
  }
  return state;
}

// The component is the same for each reason, so the failure scenes differ only in what the reason
// changes in the issue.
ViewState failureState(WindowsComponentFailure::Reason reason) {
  IssueContext context = gameContext();
  context.component = component(WindowsComponent::ID::visualC2015to2022);
  context.componentFailure = reason;
  return componentState(issue(IssueCode::windowsComponentFailed, context, "games-installer.log"));
}

std::vector<DemoScene> build() {
  using Reason = WindowsComponentFailure::Reason;
  return {
      DemoPage::scene("component-offer",
                      offerState({"mfc140u.dll"}, component(WindowsComponent::ID::visualC2015to2022))),
      DemoPage::scene("component-offer-two",
                      offerState({"d3dcsx_43.dll", "xapofx1_0.dll"},
                                 component(WindowsComponent::ID::directXJune2010))),
      DemoPage::scene("component-no-offer", offerState({"mfc42.dll"}, std::nullopt)),
      DemoPage::scene("component-installing", installState(false)),
      DemoPage::scene("component-installed", installState(true)),
      DemoPage::scene("component-download-failed", failureState(Reason::download)),
      DemoPage::scene("component-refused", failureState(Reason::unverified)),
      DemoPage::scene("component-not-installed", failureState(Reason::notInstalled)),
  };
}

}  // namespace

// Built on the first call and copied out after that, so the localized texts stay those of the
// first call.
std::vector<DemoScene> DemoScenes::windowsComponents() {
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
