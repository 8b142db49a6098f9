// The player's Battle.net edition choice through the model: what the settings rows and the end
// of onboarding change, what store-choice.json then holds, and the stores the library offers.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/store_choice.h"
#include "model/onboarding.h"
#include "model_fixture.h"

namespace ombrel::testing {
namespace {

using Regions = std::set<BattlenetRegion>;
constexpr BattlenetRegion global = BattlenetRegion::global;
constexpr BattlenetRegion china = BattlenetRegion::china;

class StoreChoiceModel : public ModelTest {
 protected:
  // Writes the saved choice before the model is built, so the model starts from that file; without
  // one the test starts with nothing chosen. The region and the offers are set afterwards by hand.
  std::shared_ptr<AppModel> make(std::optional<std::string> region, bool chinaOffered,
                                 std::optional<Regions> saved = std::nullopt) {
    if (saved) StoreChoice::save(saved, StoreChoice::fileURL());
    model = makeLive();
    model->macRegion = std::move(region);
    model->chinaOffered = chinaOffered;
    // No added stores, so the lists expected below hold Steam and the Battle.net editions alone.
    // The rebuild and the drain must follow these assignments, since the offered stores come from
    // them.
    model->addedStoresOffered = {};
    model->rebuildLibrary();
    main->drain();
    return model;
  }
  // The file as written; none when there is none.
  std::optional<nlohmann::json> file() const {
    std::ifstream in(StoreChoice::fileURL());
    if (!in) return std::nullopt;
    // With exceptions turned off, a malformed file comes back as a discarded value. It has no
    // keys, so the check for "battlenet" fails instead of the test throwing.
    return nlohmann::json::parse(in, nullptr, false);
  }
  std::optional<Regions> saved() const { return StoreChoice::load(StoreChoice::fileURL()); }

  std::shared_ptr<AppModel> model;
};

// The region, the China offer and the choice before are the starting point, the changed edition
// and its shown flag are the call, and the last two fields are what must hold afterwards.
struct RegionCase {
  const char* name;
  std::optional<std::string> region;
  bool chinaOffered;
  std::optional<Regions> before;
  BattlenetRegion changed;
  bool shown;
  // None: the choice stays as it was and nothing is written.
  std::optional<Regions> after;
  std::vector<Store> offered;
};

class SetBattlenetRegion : public StoreChoiceModel,
                           public ::testing::WithParamInterface<RegionCase> {};

TEST_P(SetBattlenetRegion, SavesTheListedEditionsAndTheOfferedStoresFollow) {
  const RegionCase& c = GetParam();
  make(c.region, c.chinaOffered, c.before);
  // The time stands in as a default value when there is no file. It is compared only in cases with
  // a choice before, where make has already written one.
  const auto written = std::filesystem::exists(StoreChoice::fileURL())
                           ? std::filesystem::last_write_time(StoreChoice::fileURL())
                           : std::filesystem::file_time_type{};
  model->setBattlenetRegion(c.changed, c.shown);
  main->drain();
  if (c.after) {
    EXPECT_EQ(model->storeChoice->battlenet, c.after);
    EXPECT_EQ(saved(), c.after);
    ASSERT_TRUE(file());
    EXPECT_TRUE(file()->contains("battlenet"));
  } else {
    EXPECT_EQ(model->storeChoice->battlenet, c.before);
    EXPECT_EQ(saved(), c.before);
    if (c.before) {
      // Equal contents would not reveal a needless rewrite, but the write time does.
      EXPECT_EQ(std::filesystem::last_write_time(StoreChoice::fileURL()), written);
    }
  }
  EXPECT_EQ(model->viewStores(), c.offered);
}

// The starting list depends on the region when nothing is saved. In "US" it is global, so showing
// China saves both editions. In "CN" with China offered it is China alone, so hiding it leaves the
// list as it was but still writes {china}, and Store::battlenetCN is offered in place of
// Store::battlenet. Without the China offer, "CN" keeps Store::battlenet and no file appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetBattlenetRegion,
    ::testing::Values(
        RegionCase{"ChinaNotOfferedChangesNothing", "CN", false, std::nullopt, china, true,
                   std::nullopt, {Store::battlenet, Store::steam}},
        RegionCase{"TheOnlyListedEditionCantBeHiddenButIsSaved", "CN", true, std::nullopt, china,
                   false, Regions{china}, {Store::steam, Store::battlenetCN}},
        RegionCase{"ShowingChinaAddsItsStore", "US", true, std::nullopt, china, true,
                   Regions{global, china},
                   {Store::battlenet, Store::steam, Store::battlenetCN}},
        RegionCase{"HidingGlobalLeavesChina", "US", true, Regions{global, china}, global, false,
                   Regions{china}, {Store::steam, Store::battlenetCN}},
        RegionCase{"ShowingAListedEditionAgainWritesNothing", "US", true, Regions{global}, global,
                   true, std::nullopt, {Store::battlenet, Store::steam}}),
    [](const auto& made) { return std::string(made.param.name); });

TEST_F(StoreChoiceModel, OnboardingAddsItsEditionsAndNeverTakesOneAway) {
  make("US", true, Regions{china});
  model->chooseBattlenetRegions({global});
  main->drain();
  // The saved {china} and the chosen {global} are joined, so onboarding can widen the choice but
  // not narrow it.
  EXPECT_EQ(saved(), (Regions{global, china}));
  EXPECT_EQ(model->viewStores(),
            (std::vector<Store>{Store::battlenet, Store::steam, Store::battlenetCN}));
  // Nothing chosen, or nothing new, leaves the file as it is.
  const auto written = std::filesystem::last_write_time(StoreChoice::fileURL());
  model->chooseBattlenetRegions({});
  model->chooseBattlenetRegions({china});
  EXPECT_EQ(std::filesystem::last_write_time(StoreChoice::fileURL()), written);
  EXPECT_TRUE(model->storeChoiceState().chosen);
}

// Finishing onboarding with the Battle.net source saves the global edition.
TEST_F(StoreChoiceModel, FinishingOnboardingSavesTheChosenEdition) {
  make("US", false);
  OnboardingServices& services = model->onboardingServices;
  // Stubs replace the services before onboarding finishes, so no store is set up, no game is
  // brought over and no discovery runs.
  services.setUp = [](AppModel&, Store) -> std::optional<std::string> { return std::nullopt; };
  services.bringOver = [](AppModel&, const ImportCandidate&) {};
  services.discoverFresh = [](AppModel&) {};
  // Not chosen yet, which shows that the later true comes from finishing onboarding.
  EXPECT_FALSE(model->storeChoiceState().chosen);
  model->finishOnboarding({OnboardingSource::battlenet});
  main->drain();
  EXPECT_EQ(saved(), (Regions{global}));
  EXPECT_TRUE(model->storeChoiceState().chosen);
}

}  // namespace
}  // namespace ombrel::testing
