/*
 * Composes view states by hand and pairs each with the root that shows it. The onboarding scenes
 * start from an empty state that a callback completes, while the library scenes start from the
 * base fixtures and have their stores, region choice and games replaced. Both take the sign-in
 * note from AppModel, and the library takes the game's profile from the catalogue when it has one,
 * so their wording follows the app. The finished list is kept in a static and handed out as
 * copies.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_onboarding.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "model/app_model.h"
#include "model/issue_texts.h"
#include "model/view/facts_rows.h"
#include "ui/library/store_notes.h"

// Onboarding and the library for a player of Battle.net's mainland China edition: the source
// chosen, its set-up under way, the sign-in without a browser for it, an installer whose signer
// is unknown, and the library with the China edition's Overwatch before and after set-up, with
// its install notice, and with both regions set up.
namespace ombrel {
namespace {

// One id serves the catalogue lookup, the fixture, the selected row and the notice sheet. They
// have to agree, or the selection and the sheet would point at a game that is not in the list.
constexpr const char* chinaOverwatch = "overwatch-cn";

EngineInfo setUpEngine() {
  EngineInfo info;
  info.version = "ombrel-20261022.3";
  return info;
}

// The China edition of Overwatch 2 as a catalogue would list it: the app's own catalogue has
// none, and without it the library scenes would show another game in its place.
TuningProfile chinaOverwatchFixture() {
  TuningProfile profile;
  profile.id = chinaOverwatch;
  profile.title = "Overwatch 2";
  profile.support = Support::tuning;
  profile.featured = false;
  profile.home = Store::battlenetCN;
  profile.match.battlenetCodes = {"Pro"};
  profile.match.exeNames = {"Overwatch.exe"};
  profile.defaults.rawMouse = true;
  profile.note = localized("The mainland China edition; it signs in through Battle.net (China).");
  profile.online = OnlinePlay::mayBreak;
  profile.watchedByAntiCheat = true;
  profile.number = 4;
  profile.variantOf = "overwatch-2";
  // The notice scenes depend on this: home() copies a notice into the state only when the profile
  // carries one.
  profile.installNotice = TuningProfile::Notice{
      .title = localized("A NetEase account"),
      .message = localized("The China edition of Overwatch 2 plays only with a NetEase account "
                           "that is signed in to Battle.net (China)."),
      .confirm = localized("Install")};
  return profile;
}

// The catalogue's China Overwatch where it has one, else the fixture.
TuningProfile chinaOverwatchProfile() {
  // The fixture is built on each call, even when the catalogue has the profile, because value_or
  // evaluates its argument first.
  return Catalog::profile(chinaOverwatch).value_or(chinaOverwatchFixture());
}

// An empty `browser` asks for the note shown when no browser can do the sign-in. When the model
// has no note, the result is an empty string.
std::string signInNote(std::optional<ChinaSignInBrowser> browser) {
  return AppModel::chinaSignInNote(browser).value_or("");
}

// Sets what the onboarding scenes have in common, then lets `modify` add engine, stores,
// activities or issues for one step.
DemoScene onboarding(std::string id, OnboardingState step,
                     const std::function<void(ViewState&)>& modify) {
  ViewState state;
  state.onboarding = step;
  state.mac = DemoOnboarding::machine();
  state.storeChoice = StoreChoiceState{.suggested = BattlenetRegion::china,
                                       .shown = {BattlenetRegion::china},
                                       .setUp = {},
                                       .chosen = false};
  state.games = DemoOnboarding::catalogueBeforeSetUp();
  // Has to run before the return, since the root and the scene are both given the state as it
  // stands there. A change made afterwards would reach neither.
  modify(state);
  return DemoScenes::planned(std::move(id), DemoScene::defaultSize,
                             DemoOnboarding::root({OnboardingSource::battlenetCN}, state), state);
}

// The store's state and the activity carry the same id, "setup-battlenet-cn", which ties the
// store's row to the work in progress. Change both together.
void settingUpStore(ViewState& state) {
  state.engine = setUpEngine();
  state.stores = {StoreItem{.store = Store::battlenetCN,
                            .state = StoreItem::State::settingUp("setup-battlenet-cn"),
                            .signInNote = signInNote(ChinaSignInBrowser::chrome)}};
  const std::string store = store::title(Store::battlenetCN);
  state.activities = {DemoOnboarding::storeSetUp(
      Store::battlenetCN, "setup-battlenet-cn",
      localized("Click Continue in the %@ installer", "", {store}), std::nullopt, false, 80,
      ActivityAction::showInstaller(Store::battlenetCN))};
}

// The China region is offered in both cases and comes first. For example, both = true with ready =
// false shows China and global but lists only global as set up.
StoreChoiceState storeChoice(bool both, bool ready) {
  StoreChoiceState choice{.suggested = BattlenetRegion::china,
                          .shown = both ? std::vector{BattlenetRegion::china,
                                                      BattlenetRegion::global}
                                        : std::vector{BattlenetRegion::china},
                          .setUp = {},
                          .chosen = true};
  // Global counts as set up whenever it is shown, in step with home(), which then marks that store
  // ready.
  if (both) choice.setUp.insert(BattlenetRegion::global);
  if (ready) choice.setUp.insert(BattlenetRegion::china);
  return choice;
}

// Makes the library state for one mix of the three flags: `ready` for a China store that is set
// up, `notice` for the install notice, `both` for a global store beside it. The region choice and
// the store list are derived from the same flags, so they cannot disagree.
ViewState home(bool ready, bool notice, bool both) {
  ViewState state = DemoFixtures::baseState();
  state.storeChoice = storeChoice(both, ready);
  const StoreItem china{.store = Store::battlenetCN,
                        .state = ready ? StoreItem::State::ready() : StoreItem::State::notSetUp(),
                        .signInNote = signInNote(ChinaSignInBrowser::chrome)};
  // Works on a copy of the rows, which goes back into the state at the end once the China row has
  // been added.
  std::vector<GameItem> games = state.games.rows();
  if (both) {
    state.stores = {StoreItem{.store = Store::battlenet, .state = StoreItem::State::ready()},
                    StoreItem{.store = Store::steam, .state = StoreItem::State::open()}, china};
  } else {
    state.stores = {StoreItem{.store = Store::steam, .state = StoreItem::State::open()}, china};
    // The global store is not listed in this case, so its games leave too. Otherwise rows would
    // refer to a store the scene does not have.
    std::erase_if(games, [](const GameItem& game) { return game.store == Store::battlenet; });
  }
  {
    const std::optional<TuningProfile> profile = chinaOverwatchProfile();
    GameItem row = DemoFixtures::gameItem(*profile);
    // State and primary action are set as a pair, so the button fits the row: install when the
    // store is ready, set up the store when it is not.
    if (ready) {
      row.state = GameState::notInstalled();
      row.primary = PrimaryAction::install();
    } else {
      row.state = GameState::storeNotSetUp(Store::battlenetCN);
      row.primary = PrimaryAction::setUpStore(Store::battlenetCN);
    }
    row.firstSession = true;
    // Derived from the row itself, so it follows the changes to state, action and first session
    // above.
    row.labelRows = DemoFixtures::labelRows(row, profile->defaults.rawMouse);
    if (const auto online = FactsRows::onlineFact(*profile)) {
      const LabelRow line{localized("Online"), online->first, online->second};
      // Places the Online line right after the Store line: Store, Engine becomes Store, Online,
      // Engine. If no label equals "Store", the line goes last, and the check keeps std::next from
      // stepping past the end.
      const auto store = std::find_if(row.labelRows.begin(), row.labelRows.end(),
                                      [](const LabelRow& r) { return r.label == "Store"; });
      row.labelRows.insert(store == row.labelRows.end() ? store : std::next(store), line);
    }
    games.push_back(row);
    // Without the flag, or for a profile that has no notice, the state keeps its own value and no
    // notice is added.
    if (notice && profile->installNotice) {
      state.installNotice = InstallNotice{.gameID = profile->id,
                                          .title = profile->installNotice->title,
                                          .message = profile->installNotice->message,
                                          .confirm = profile->installNotice->confirm};
    }
  }
  state.games = std::move(games);
  state.selectedID = chinaOverwatch;
  return state;
}

// The install notice's sheet by itself, reading the notice from the scene's state.
DemoRootKind noticeRoot(const ViewState& state) {
  // The builder runs later, when the caller's state may be gone, so it shares ownership of a copy
  // instead of keeping the reference.
  auto shown = std::make_shared<const ViewState>(state);
  return DemoRootKind::content([shown](QWidget* parent) -> QWidget* {
    auto* sheet = new InstallNoticeSheet(chinaOverwatch, nullptr, InstallNoticeOperations{}, [] {},
                                         parent);
    // Fills the sheet from the saved state before it is returned, so it has its text when first
    // shown.
    sheet->apply(*shown);
    return sheet;
  });
}

std::vector<DemoScene> build() {
  // Used twice, for the full page and for the sheet alone, so both show the same notice.
  const ViewState noticed = home(true, true, false);
  return {
      onboarding("china-onboarding-sources", OnboardingState::sources, [](ViewState&) {}),
      onboarding("china-onboarding-setup", OnboardingState::setup, settingUpStore),
      onboarding("china-onboarding-no-browser", OnboardingState::setup,
                 [](ViewState& state) {
                   state.engine = setUpEngine();
                   // The store itself is ready here; only the sign-in is blocked, with the note
                   // that belongs to having no browser.
                   state.stores = {StoreItem{.store = Store::battlenetCN,
                                             .state = StoreItem::State::ready(),
                                             .signInNote = signInNote(std::nullopt),
                                             .signInBlocked = true}};
                 }),
      onboarding("china-onboarding-unverified", OnboardingState::setup,
                 [](ViewState& state) {
                   state.engine = setUpEngine();
                   IssueContext context;
                   context.store = Store::battlenetCN;
                   Issue issue = IssueTexts().issue(IssueCode::installerSignerUnknown,
                                                    std::nullopt, context);
                   issue.log = "battlenet-cn-installer.log";
                   // The store refers to the issue by id, and the id must be read before the issue
                   // is moved into the list below.
                   state.stores = {StoreItem{.store = Store::battlenetCN,
                                             .state = StoreItem::State::needsAttention(issue.id),
                                             .signInNote = signInNote(ChinaSignInBrowser::chrome)}};
                   state.issues = {std::move(issue)};
                 }),
      DemoPage::scene("china-home-overwatch", home(true, false, false)),
      DemoPage::scene("china-home-overwatch-setup", home(false, false, false)),
      DemoPage::scene("china-home-overwatch-notice", noticed),
      DemoScenes::planned("china-install-notice", {460, 260}, noticeRoot(noticed), noticed),
      DemoPage::scene("china-home-both", home(true, false, true)),
  };
}

}  // namespace

std::vector<DemoScene> DemoScenes::china() {
  // The states are composed at the first call only; each call then copies the finished list.
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
