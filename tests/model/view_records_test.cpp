// The records the view state carries besides the game rows: stores, activities, issues,
// onboarding sources, updates, the engine and the rows of the add-game sheet.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/brand.h"
#include "core/localizer.h"
#include "library/adding/add_game_rows.h"
#include "model/view/activity_item.h"
#include "model/view/engine_info.h"
#include "model/view/issue.h"
#include "model/view/onboarding_source.h"
#include "model/view/store_item.h"
#include "model/view/update_records.h"

namespace ombrel {
namespace {

// Returns the key itself when the table has no entry, so untranslated texts stay in English.
struct Translations final : Localizer {
  std::map<std::string, std::string> table;
  std::string localized(std::string_view key, std::string_view) const override {
    auto found = table.find(std::string(key));
    return found == table.end() ? std::string(key) : found->second;
  }
};

// Spells out each field, so that only scope, title and kind vary between the cases.
ActivityItem activity(ActivityItem::Scope scope, std::string title, ActivityItem::Kind kind) {
  return ActivityItem{.id = "work",
                      .scope = std::move(scope),
                      .title = std::move(title),
                      .detail = std::nullopt,
                      .fraction = std::nullopt,
                      .cancellable = false,
                      .startedAt = Date{0},
                      .action = std::nullopt,
                      .finished = false,
                      .kind = kind};
}

// The storeSetup kind is enough by itself. Work of the kind other counts only if its scope is a
// store and its title is the set-up title of that same store, and bringingOver doesn't count even
// with both.
TEST(ActivityItem, CountsAsStoreSetUpByItsKindOrByItsStoresSetUpTitle) {
  using Kind = ActivityItem::Kind;
  using Scope = ActivityItem::Scope;
  const std::string battlenet = "Setting up " + store::title(Store::battlenet);
  struct Case {
    const char* name;
    ActivityItem item;
    bool setUp;
  };
  const Case cases[] = {
      {"titled store work", activity(Scope::store(Store::battlenet), battlenet, Kind::other), true},
      {"another store's title", activity(Scope::store(Store::steam), battlenet, Kind::other),
       false},
      {"app work with the title", activity(Scope::app(), battlenet, Kind::other), false},
      {"any set-up kind", activity(Scope::app(), "Downloading", Kind::storeSetup), true},
      {"bringing over", activity(Scope::store(Store::battlenet), battlenet, Kind::bringingOver),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.item.isStoreSetup(), c.setUp) << c.name;
    // Runs each case again as finished, because work that has ended must keep its answer.
    ActivityItem finished = c.item;
    finished.finished = true;
    EXPECT_EQ(finished.isStoreSetup(), c.setUp) << c.name;
  }

  auto french = std::make_shared<Translations>();
  // The %@ stands for the store's title, so the title to recognize is "Installation de " followed
  // by it.
  french->table = {{"Setting up %@", "Installation de %@"}};
  const auto use = Localizer::sharedHolder().override(french);
  const std::string translated = "Installation de " + store::title(Store::steam);
  EXPECT_TRUE(activity(Scope::store(Store::steam), translated, Kind::other).isStoreSetup());
  // The English title still counts while French is in use, so work titled before a change of
  // language is recognized too.
  EXPECT_TRUE(
      activity(Scope::store(Store::steam), "Setting up " + store::title(Store::steam), Kind::other)
          .isStoreSetup());
}

TEST(StoreItem, IsNamedByItsStoreAndComparesEveryField) {
  const StoreItem steam{.store = Store::steam,
                        .state = StoreItem::State::settingUp("setup:steam"),
                        .signInNote = std::nullopt,
                        .signInBlocked = false,
                        .setUpBlockedBy = std::nullopt};
  EXPECT_EQ(steam.id(), "steam");
  // The id is the store's own spelling, with a hyphen. The onboarding source for the same store is
  // spelled "battlenetCN" instead.
  EXPECT_EQ(StoreItem{.store = Store::battlenetCN}.id(), "battlenet-cn");
  StoreItem noted = steam;
  noted.signInNote = "Sign in once the client opens.";
  EXPECT_NE(noted, steam);
  // The hash has to take in the note as well. A hash that left it out would still be legal C++,
  // but it would give equal values here and fail.
  EXPECT_NE(std::hash<StoreItem>{}(noted), std::hash<StoreItem>{}(steam));
  StoreItem other = steam;
  // The state's kind is the same and only the work it names differs, so the id inside the state
  // takes part in the comparison.
  other.state = StoreItem::State::settingUp("setup:other");
  EXPECT_NE(other, steam);
  EXPECT_NE(StoreItem::State::ready(), StoreItem::State::open());
  EXPECT_NE(std::hash<StoreItem::State>{}(StoreItem::State::needsAttention("a")),
            std::hash<StoreItem::State>{}(StoreItem::State::needsAttention("b")));
}

TEST(Issue, ComparesEveryFieldAndPointsAtTheHelpPageOfItsCode) {
  const Issue issue{.id = "engineMissing@engine",
                    .code = IssueCode::engineMissing,
                    .scope = ActivityItem::Scope::engine(),
                    .title = "The engine is missing",
                    .message = "Repair it.",
                    .recovery = Recovery::of(Recovery::Kind::repairEngine),
                    .log = std::nullopt};
  Issue logged = issue;
  logged.log = "/tmp/engine.log";
  EXPECT_NE(logged, issue);
  EXPECT_NE(std::hash<Issue>{}(logged), std::hash<Issue>{}(issue));
  // The help page follows from the code alone; title, message and scope don't enter into it.
  EXPECT_EQ(issue.helpURL(), Brand::helpURL(IssueCode::engineMissing));
  // The same kind of recovery for two games must differ, or one game's button could pass for the
  // other's.
  EXPECT_NE(Recovery::forGame(Recovery::Kind::useDirectX11, "a"),
            Recovery::forGame(Recovery::Kind::useDirectX11, "b"));
  EXPECT_NE(std::hash<Recovery>{}(Recovery::forStore(Recovery::Kind::openStore, Store::steam)),
            std::hash<Recovery>{}(Recovery::forStore(Recovery::Kind::showStore, Store::steam)));
}

// Fixes both the spelling and the order of the sources. A renamed or moved case fails here.
TEST(OnboardingSource, RawValuesAreTheCaseNamesExactly) {
  const std::pair<OnboardingSource, const char*> cases[] = {
      {OnboardingSource::steam, "steam"},
      {OnboardingSource::battlenet, "battlenet"},
      {OnboardingSource::existingGame, "existingGame"},
      {OnboardingSource::crossOver, "crossOver"},
      {OnboardingSource::quarlo, "quarlo"},
      {OnboardingSource::battlenetCN, "battlenetCN"},
      {OnboardingSource::epic, "epic"},
      {OnboardingSource::gog, "gog"},
      {OnboardingSource::ea, "ea"},
      {OnboardingSource::amazon, "amazon"},
  };
  // Stops the test on a different count, since the loop indexes allCases() by the length of this
  // table.
  ASSERT_EQ(onboardingSource::allCases().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [source, raw] = cases[i];
    EXPECT_EQ(onboardingSource::allCases()[i], source);
    EXPECT_EQ(rawValue(source), raw);
    EXPECT_EQ(onboardingSource::fromRaw(raw), source);
  }
  // Reading is exact: another letter case gives nullopt, and so does the hyphenated spelling that
  // StoreItem uses.
  EXPECT_EQ(onboardingSource::fromRaw("Steam"), std::nullopt);
  EXPECT_EQ(onboardingSource::fromRaw("battlenet-cn"), std::nullopt);
}

TEST(OnboardingSource, StoresMapBothWaysAndTheOtherSourcesHaveNone) {
  // Goes through the stores and not the sources, so a new store without a source of its own is
  // caught here.
  for (Store store : store::allCases()) {
    EXPECT_EQ(onboardingSource::store(onboardingSource::of(store)), store);
  }
  EXPECT_EQ(onboardingSource::store(OnboardingSource::existingGame), std::nullopt);
  EXPECT_EQ(onboardingSource::store(OnboardingSource::crossOver), std::nullopt);
  EXPECT_EQ(onboardingSource::store(OnboardingSource::quarlo), std::nullopt);
}

// Steam and the region's Battle.net are offered whether or not their stores are in the set. The
// other stores need to be in it.
TEST(OnboardingSource, OffersSteamTheSuggestedBattlenetAndTheDescribedStoresWithRows) {
  using S = OnboardingSource;
  struct Case {
    BattlenetRegion region;
    std::set<Store> stores;
    std::vector<S> offered;
  };
  const Case cases[] = {
      {BattlenetRegion::global,
       {Store::amazon, Store::steam, Store::epic, Store::battlenet},
       {S::steam, S::battlenet, S::epic, S::amazon}},
      {BattlenetRegion::china, {Store::steam}, {S::steam, S::battlenetCN, S::battlenet}},
      {BattlenetRegion::global, {Store::battlenetCN}, {S::steam, S::battlenet}},
      {BattlenetRegion::global,
       {Store::ea, Store::gog, Store::epic, Store::amazon},
       {S::steam, S::battlenet, S::epic, S::gog, S::ea, S::amazon}},
  };
  // The list has a fixed order of Epic, GOG, EA and Amazon after Battle.net. The order the stores
  // were written in can't matter, because a std::set doesn't keep it.
  for (const Case& c : cases) EXPECT_EQ(onboardingSource::offered(c.region, c.stores), c.offered);
}

// Other sources are skipped. The result is a set, so it doesn't matter that China is picked before
// global.
TEST(OnboardingSource, BattlenetRegionsComeFromTheBattlenetSourcesOnly) {
  using S = OnboardingSource;
  EXPECT_TRUE(onboardingSource::battlenetRegions({S::steam, S::crossOver, S::epic}).empty());
  EXPECT_EQ(onboardingSource::battlenetRegions({S::battlenet}),
            std::set<BattlenetRegion>{BattlenetRegion::global});
  EXPECT_EQ(onboardingSource::battlenetRegions({S::battlenetCN, S::battlenet, S::gog}),
            (std::set<BattlenetRegion>{BattlenetRegion::global, BattlenetRegion::china}));
}

TEST(UpdateRecords, OnlyAnOfferNeitherDownloadedNorCriticalCanBeSkipped) {
  struct Case {
    bool downloaded;
    bool critical;
    bool canSkip;
  };
  // These are all four combinations of the two flags. Either one is enough to rule out skipping,
  // and only false with false allows it.
  for (const Case& c : {Case{false, false, true}, Case{true, false, false},
                        Case{false, true, false}, Case{true, true, false}}) {
    const UpdateOffer offer{"1.2", ReleaseNotes{}, std::nullopt, c.downloaded, c.critical};
    EXPECT_EQ(offer.canSkip(), c.canSkip) << c.downloaded << c.critical;
  }
}

// A badge set to later still hands out its offer, so the update can be taken up again, but it
// reports no version. A skipped badge knows "1.2" and yet gives neither.
TEST(UpdateRecords, TheBadgeGivesItsOfferForReadyAndLaterButItsVersionForReadyOnly) {
  const UpdateOffer offer{"1.2", ReleaseNotes{}, Date{3}, false, false};
  struct Case {
    const char* name;
    UpdateBadge badge;
    std::optional<UpdateOffer> offer;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"ready", UpdateBadge::ready(offer), offer, "1.2"},
      {"later", UpdateBadge::later(offer), offer, std::nullopt},
      {"skipped", UpdateBadge::skipped("1.2"), std::nullopt, std::nullopt},
      {"none", UpdateBadge::none(), std::nullopt, std::nullopt},
      {"installing", UpdateBadge::installing(), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.badge.offer(), c.offer) << c.name;
    EXPECT_EQ(c.badge.version(), c.version) << c.name;
  }
  // Building a badge from its parts must equal building it from the offer. The critical flag may
  // be left out and is then false.
  EXPECT_EQ(UpdateBadge::ready("1.2", ReleaseNotes{}, Date{3}, false), UpdateBadge::ready(offer));
  // The fifth argument marks the update as critical, and that alone makes the badge a different
  // one.
  EXPECT_NE(UpdateBadge::ready("1.2", ReleaseNotes{}, Date{3}, false, true),
            UpdateBadge::ready(offer));
  EXPECT_NE(UpdateBadge::ready(offer), UpdateBadge::later(offer));
  EXPECT_NE(std::hash<UpdateBadge>{}(UpdateBadge::ready(offer)),
            std::hash<UpdateBadge>{}(UpdateBadge::later(offer)));
}

// labelFeatures wins over features as soon as it is set. Unset and empty are different here: unset
// shows "metalfx", while set to none shows nothing at all.
TEST(EngineInfo, ShowsTheLabelFeaturesWhenSetEvenWhenEmpty) {
  EngineInfo info;
  info.features = EngineFeatures({"metalfx"});
  EXPECT_EQ(info.displayedFeatures(), EngineFeatures({"metalfx"}));
  info.labelFeatures = EngineFeatures::none();
  EXPECT_TRUE(info.displayedFeatures().empty());
  info.labelFeatures = EngineFeatures({"low-latency"});
  EXPECT_EQ(info.displayedFeatures(), EngineFeatures({"low-latency"}));
}

// There is no link without a version. With one, an empty address from Brand also becomes nullopt,
// so a caller never gets an empty link.
TEST(EngineInfo, PointsAtTheSourceOfTheVersionInUse) {
  EngineInfo info;
  EXPECT_EQ(info.sourceURL(), std::nullopt);
  info.version = "ombrel-10.0";
  const std::string expected = Brand::engineSourceURL("ombrel-10.0");
  EXPECT_EQ(info.sourceURL(),
            expected.empty() ? std::nullopt : std::optional<std::string>(expected));
}

// A candidate that names no app counts as one from CrossOver. Other sources have to set app
// themselves.
TEST(AddGameRows, CandidatesComeFromCrossOverByDefaultAndCompareEveryField) {
  const ImportCandidateItem candidate{.id = "crossover:Steam:steam:440", .title = "TF2"};
  EXPECT_EQ(candidate.app, "CrossOver");
  EXPECT_FALSE(candidate.inOmbrel);
  ImportCandidateItem found = candidate;
  found.foundIn = "Games › Old";
  EXPECT_NE(found, candidate);
  // foundIn must enter the hash as well as the comparison, like the hidden mark of a program
  // below.
  EXPECT_NE(std::hash<ImportCandidateItem>{}(found), std::hash<ImportCandidateItem>{}(candidate));
  const ProgramCandidate program{.url = "/g/game.exe", .size = 1, .score = 2};
  EXPECT_FALSE(program.hidden);
  ProgramCandidate hidden = program;
  hidden.hidden = true;
  EXPECT_NE(std::hash<ProgramCandidate>{}(hidden), std::hash<ProgramCandidate>{}(program));
}

}  // namespace
}  // namespace ombrel
