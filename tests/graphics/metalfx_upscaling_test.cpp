/*
 * Checks when the MetalFX DLSS option may be offered, when it takes effect and what risk is
 * reported for it. Sample games are changed a field at a time and passed in with an engine feature
 * set and lookups that give preset answers. The tests build on each other: eligibility first, then
 * activity, which also needs the setting, then conflicts between two games that share a program
 * name. The rest covers the confirmation dialog's state, the DLL override string and the text form
 * of a risk.
 */
#include "graphics/metalfx_upscaling.h"

#include <gtest/gtest.h>

#include "bottles/compat_entry_lookup.h"
#include "bottles/steam_categories_lookup.h"
#include "game_samples.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace MFX = MetalFXUpscaling;
using testing::sampleGame;

const EngineFeatures kMetalFX({"metalfx-dlss-experimental"});
// Adds the DirectX 12 feature to the first set, so a test can show that a result changes through
// that feature alone.
const EngineFeatures kMetalFXAndDX12({"metalfx-dlss-experimental", "dxmt-d3d12-experimental"});

// No compat report is filled in here, so eligibility has to come from the listing itself.
Game wilds() {
  Game game =
      sampleGame("steam:2246340", "MonsterHunterWilds.exe", BottleID::steam(), Store::steam);
  game.title = "Monster Hunter Wilds";
  game.steamAppID = 2246340;
  return game;
}

// Tests go on to write through game.compat without a check, so the report must be assigned before
// any of its fields is touched.
Game withDLSSReport(std::string id, std::string exe) {
  Game game = sampleGame(std::move(id), std::move(exe));
  game.compat = CompatReport();
  game.compat->dlss = true;
  return game;
}

// Gives the same answer for whatever game is asked about. A std::nullopt set means that no
// categories are known, which differs from a known but empty set, and the pending flag is
// independent of both.
class FixedCategories final : public SteamCategoriesLookup {
 public:
  FixedCategories(std::optional<std::set<std::int64_t>> categories, bool pending)
      : categories_(std::move(categories)), pending_(pending) {}
  std::optional<std::set<std::int64_t>> categories(const Game&, const Table*, bool) const override {
    return categories_;
  }
  bool isPending(const Game&) const override { return pending_; }

 private:
  std::optional<std::set<std::int64_t>> categories_;
  bool pending_;
};

class OneEntryDatabase final : public CompatEntryLookup {
 public:
  // Matches on the exact title and ignores the app ID, so a row of the risk table reaches this
  // entry only by renaming its game to "Listed".
  std::optional<Entry> entry(std::optional<std::int64_t>, std::string_view title) const override {
    if (title == "Listed") return Entry{{AntiCheat::easyAntiCheat()}};
    return std::nullopt;
  }
};

TEST(MetalFXEligibility, TheListedGameWithoutFileOrReport) {
  EXPECT_TRUE(MFX::listing(wilds()).has_value());
  EXPECT_TRUE(MFX::isEligible(wilds(), kMetalFX));
  EXPECT_FALSE(MFX::isEligible(wilds(), EngineFeatures::none()));
  // Both lookups are empty here, so the online risk can only stem from the game itself.
  EXPECT_EQ(MFX::risk(wilds(), FixedCategories(std::nullopt, false), NoCompatEntries()),
            MFX::Risk::online);
}

TEST(MetalFXEligibility, ReportRules) {
  // One game is changed step by step, so each rule has to be undone before the next is tried;
  // otherwise an earlier reason would hide the one under test.
  Game game = withDLSSReport("g", "Game.exe");
  EXPECT_TRUE(MFX::isEligible(game, kMetalFX));
  game.compat->is32Bit = true;
  EXPECT_FALSE(MFX::isEligible(game, kMetalFX));
  game.compat->is32Bit = false;
  game.compat->verdict = CompatVerdict::wontRun;
  EXPECT_FALSE(MFX::isEligible(game, kMetalFX));
  game.compat->verdict = CompatVerdict::unknown;
  game.compat->dx12Only = true;
  EXPECT_FALSE(MFX::isEligible(game, kMetalFXAndDX12));
  // The DirectX 12 route needs two things at once: the player's tryDirectX12 setting and the
  // engine feature. The lines around this one each take one of them away.
  game.settings.tryDirectX12 = true;
  EXPECT_TRUE(MFX::isEligible(game, kMetalFXAndDX12));
  EXPECT_FALSE(MFX::isEligible(game, kMetalFX)) << "DirectX 12 needs its feature";
}

TEST(MetalFXEligibility, ActiveNeedsTheConfirmedSetting) {
  GameSettings player;
  player.metalfxDLSS = true;
  // Tries a missing confirmation and a stored value of 2. Both leave the option inactive, so it is
  // not enough that some number is present.
  for (std::optional<std::int64_t> confirmed :
       {std::optional<std::int64_t>(), std::optional<std::int64_t>(2)}) {
    player.metalfxDLSSConfirmed = confirmed;
    Game game = wilds();
    game.settings = EffectiveSettings::merge(GameSettings::Defaults(), player);
    EXPECT_FALSE(MFX::isActive(game, kMetalFX));
  }
  // The player still holds the 2 from the last round of the loop, and this call has to replace it
  // with a value that counts.
  player.confirmMetalFXDLSS();
  Game game = wilds();
  game.settings = EffectiveSettings::merge(GameSettings::Defaults(), player);
  EXPECT_TRUE(MFX::isActive(game, kMetalFX));
}

TEST(MetalFXDLSSFile, FoundWithoutRegardToCaseAndRememberedUntilRefreshed) {
  testing::TempDir folder;
  Game game = sampleGame("file", "Game.exe");
  game.installDir = folder.path();
  // This query has to run before the file is written, because it is the one that stores the
  // negative answer checked again below.
  EXPECT_FALSE(MFX::hasDLSSFile(game));
  testing::writeFile(folder / "NVNGX_DLSS.DLL", "dll");
  EXPECT_FALSE(MFX::hasDLSSFile(game)) << "the first answer stays";
  // Looks at the disk again and replaces the stored answer. The file is in capitals while the
  // searched name is in small letters, so this also covers the comparison without case.
  MFX::refreshDLSSFile(game);
  EXPECT_TRUE(MFX::hasDLSSFile(game));
  EXPECT_TRUE(MFX::offersDLSS(game));

  // With the program in a subfolder there are two places to look: the program's own folder comes
  // first, then the install folder. The order is part of the expected result.
  game.launch =
      LaunchMethod::direct({.exe = HostPath::external((folder / "bin" / "Game.exe").string())});
  EXPECT_EQ(MFX::dlssFilePaths(game),
            (std::vector<std::filesystem::path>{folder / "bin" / "nvngx_dlss.dll",
                                                folder / "nvngx_dlss.dll"}));
}

// One row of the conflict table. The function changes the second game, and an empty way means that
// the two games do not block each other, in which case the description is not read.
struct ConflictCase {
  const char* name;
  std::function<void(Game&)> other;
  std::optional<MFX::Blocked::Way> way;
  std::string description;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const ConflictCase& c, std::ostream* out) { *out << c.name; }

class MetalFXConflicts : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(MetalFXConflicts, TheOtherGameAndTheWayOut) {
  // The two program names differ only in case, "Shared.exe" and "SHARED.exe", and must still count
  // as the same program.
  Game active = withDLSSReport("active", "Shared.exe");
  active.title = "Overwatch";
  // Written straight into the game's settings, so the merge with the player's confirmation plays
  // no part in this test.
  active.settings.metalfxDLSS = true;
  Game other = withDLSSReport("other", "SHARED.exe");
  other.title = "Another";
  other.origin = Origin::steam;
  // The row's change must come before the vector is built, since the vector holds copies and would
  // not see a later edit.
  GetParam().other(other);
  const std::vector<Game> games = {active, other};
  // Taken alone, the first game is active in each row, so whatever the list form returns below is
  // caused by the other game.
  ASSERT_TRUE(MFX::isActive(active, kMetalFXAndDX12));
  const std::optional<MFX::Blocked> blocked = MFX::blocked(active, games, kMetalFXAndDX12);
  // The form that takes the list must agree with blocked(): active exactly when there is no way
  // out to report.
  EXPECT_EQ(MFX::isActive(active, games, kMetalFXAndDX12), !GetParam().way.has_value());
  if (!GetParam().way) {
    EXPECT_EQ(blocked, std::nullopt);
    return;
  }
  ASSERT_TRUE(blocked.has_value());
  EXPECT_EQ(blocked->way, *GetParam().way);
  EXPECT_EQ(blocked->game, GetParam().description);
}

// Each row starts from another game in the same bottle with a DLSS report, Steam origin and the
// setting off. The unchanged first row is therefore the plain conflict, and the others show what
// one or two changes do to the advice.
INSTANTIATE_TEST_SUITE_P(
    Ways, MetalFXConflicts,
    ::testing::Values(
        ConflictCase{"TurnOn", [](Game&) {}, MFX::Blocked::Way::turnOn, "Another"},
        ConflictCase{"BothOn", [](Game& g) { g.settings.metalfxDLSS = true; }, std::nullopt, ""},
        ConflictCase{"OtherBottle", [](Game& g) { g.bottle = BottleID::steam(); }, std::nullopt,
                     ""},
        ConflictCase{"Install", [](Game& g) { g.state = InstallState::notInstalled(); },
                     MFX::Blocked::Way::install, "Another"},
        ConflictCase{"TurnOnOrRemove",
                     [](Game& g) {
                       // An entry the player added can also be removed, so both ways are offered.
                       // Its title equals "Overwatch" except for case, and the description adds
                       // "(added by you)" to tell the two apart.
                       g.origin = Origin::added;
                       g.title = "overwatch";
                     },
                     MFX::Blocked::Way::turnOnOrRemove, "overwatch (added by you)"},
        ConflictCase{"Remove",
                     [](Game& g) {
                       // A 32-bit game cannot have the option turned on, which leaves removal for
                       // an imported entry. The last row has the same report with Steam origin and
                       // gets "unavailable" instead.
                       g.origin = Origin::imported;
                       g.compat->is32Bit = true;
                     },
                     MFX::Blocked::Way::remove, "Another"},
        ConflictCase{"FromAnotherStore",
                     [](Game& g) {
                       // Same title but another store, so the description names the store. The
                       // bottle is unchanged, and the games still conflict.
                       g.title = "Overwatch";
                       g.store = Store::steam;
                     },
                     MFX::Blocked::Way::turnOn, "Overwatch from Steam"},
        ConflictCase{"TryDirectX12ThenTurnOn", [](Game& g) { g.compat->dx12Only = true; },
                     MFX::Blocked::Way::tryDirectX12ThenTurnOn, "Another"},
        ConflictCase{"TryDirectX12",
                     [](Game& g) {
                       g.compat->dx12Only = true;
                       // The setting is already on, so only the DirectX 12 step remains, where the
                       // row before asks for both.
                       g.settings.metalfxDLSS = true;
                     },
                     MFX::Blocked::Way::tryDirectX12, "Another"},
        ConflictCase{"Unavailable", [](Game& g) { g.compat->is32Bit = true; },
                     MFX::Blocked::Way::unavailable, "Another"}),
    [](const ::testing::TestParamInfo<ConflictCase>& param) { return param.param.name; });

// One row of the risk table: a change to the game plus the Steam categories that the lookup will
// return.
struct RiskCase {
  const char* name;
  std::function<void(Game&)> change;
  std::optional<std::set<std::int64_t>> categories;
  MFX::Risk risk;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const RiskCase& c, std::ostream* out) { *out << c.name; }

class MetalFXRisk : public ::testing::TestWithParam<RiskCase> {};

TEST_P(MetalFXRisk, Table) {
  Game game = withDLSSReport("g", "Game.exe");
  // Set before the row's change, so the database finds nothing unless the row picks the listed
  // title.
  game.title = "Quiet";
  GetParam().change(game);
  EXPECT_EQ(MFX::risk(game, FixedCategories(GetParam().categories, false), OneEntryDatabase()),
            GetParam().risk);
}

// The rows take the sources one at a time: report, database, Steam categories and tuning profile.
// With none of them the result is unknown, not a claim that there is no risk.
INSTANTIATE_TEST_SUITE_P(
    Table, MetalFXRisk,
    ::testing::Values(RiskCase{"NothingKnown", [](Game&) {}, std::nullopt, MFX::Risk::unknown},
                      RiskCase{"ReportAntiCheat",
                               [](Game& g) { g.compat->antiCheats = {AntiCheat::vac()}; },
                               std::nullopt, MFX::Risk::antiCheat},
                      RiskCase{"DatabaseAntiCheat", [](Game& g) { g.title = "Listed"; },
                               std::nullopt, MFX::Risk::antiCheat},
                      RiskCase{"SteamAntiCheatCategory", [](Game&) {}, std::set<std::int64_t>{8},
                               MFX::Risk::antiCheat},
                      RiskCase{"SteamOnlineCategory", [](Game&) {}, std::set<std::int64_t>{2, 36},
                               MFX::Risk::online},
                      RiskCase{"ProfileMayBreak",
                               [](Game& g) {
                                 // The profile has to exist before its online field can be
                                 // written.
                                 g.profile = TuningProfile{};
                                 g.profile->online = OnlinePlay::mayBreak;
                               },
                               std::nullopt, MFX::Risk::online},
                      RiskCase{"ListedWithAntiCheat",
                               [](Game& g) {
                                 // The app ID alone would give the online risk, as in the first
                                 // test. Adding an anti-cheat shows that the graver risk wins.
                                 g.steamAppID = 2246340;
                                 g.compat->antiCheats = {AntiCheat::vac()};
                               },
                               std::nullopt, MFX::Risk::antiCheat}),
    [](const ::testing::TestParamInfo<RiskCase>& param) { return param.param.name; });

TEST(MetalFXOffer, TestedRiskAndPending) {
  // A pending category lookup is passed on as the last member and does not hold back the risk
  // already known.
  EXPECT_EQ(MFX::offer(wilds(), FixedCategories(std::nullopt, true), NoCompatEntries()),
            (MFX::Offer{true, MFX::Risk::online, true}));
  EXPECT_TRUE(MFX::Offer::unknown().needsAcknowledgment());
  // The risk here is unknown, yet no acknowledgment is needed, while Offer::unknown() does need
  // one. The risk value alone therefore does not decide.
  EXPECT_FALSE((MFX::Offer{false, MFX::Risk::unknown, false}).needsAcknowledgment());
  EXPECT_TRUE((MFX::Offer{false, MFX::Risk::online, false}).needsAcknowledgment());
}

TEST(MetalFXConfirmation, StateMachine) {
  // A single object goes through all rounds, so each request also has to cope with the state the
  // round before left behind.
  MFX::Confirmation confirmation;
  EXPECT_EQ(confirmation.request(true, MFX::Offer{false, MFX::Risk::unknown, false}), std::nullopt);
  EXPECT_FALSE(confirmation.needsAcknowledgment);
  EXPECT_TRUE(confirmation.canConfirm());
  // confirm() hands back the value that was requested and closes the question; an empty result
  // means that nothing may be changed yet.
  EXPECT_EQ(confirmation.confirm(), true);
  EXPECT_FALSE(confirmation.asking);

  EXPECT_EQ(confirmation.request(true, MFX::Offer{false, MFX::Risk::online, false}), std::nullopt);
  EXPECT_TRUE(confirmation.needsAcknowledgment);
  // A refused confirm() leaves the question open, which is why it succeeds below once the
  // acknowledgment is set.
  EXPECT_EQ(confirmation.confirm(), std::nullopt) << "not acknowledged yet";
  confirmation.acknowledged = true;
  EXPECT_EQ(confirmation.confirm(), true);

  EXPECT_EQ(confirmation.request(true, MFX::Offer::unknown()), std::nullopt);
  confirmation.acknowledged = true;
  // Cancelling clears the question and the acknowledgment together, so a late confirm() cannot
  // turn the option on.
  confirmation.cancel();
  EXPECT_FALSE(confirmation.asking);
  EXPECT_FALSE(confirmation.acknowledged);
  EXPECT_EQ(confirmation.confirm(), std::nullopt);

  // Turning the option off needs no question: the value comes back at once and no dialog opens.
  EXPECT_EQ(confirmation.request(false, MFX::Offer::unknown()), false);
  EXPECT_TRUE(confirmation.needsAcknowledgment) << "turning off keeps it";
  EXPECT_FALSE(confirmation.asking);
}

TEST(MetalFXOverrides, NGXOverrideComesLastAndReplacesEveryOther) {
  EXPECT_EQ(MFX::withNGXOverride(""), "nvngx,_nvngx=b");
  // Names are compared without the leading star, the ".dll" ending and case, so "*NVNGX.DLL" and
  // "nvngx=b" both go. The other entries keep their order, even "lonely", which has no equals
  // sign.
  EXPECT_EQ(MFX::withNGXOverride("*NVNGX.DLL,dxgi=n;nvngx=b;winemenubuilder.exe=d;lonely"),
            "dxgi=n;winemenubuilder.exe=d;lonely;nvngx,_nvngx=b");
  // A full path is reduced to its file name before the comparison, and the empty entry between the
  // two semicolons disappears.
  EXPECT_EQ(MFX::withNGXOverride("C:\\windows\\_nvngx.dll=n,b;;d3d11=b"), "d3d11=b;nvngx,_nvngx=b");
  EXPECT_EQ(MFX::profileEntries(false).size(), 1u);
  EXPECT_EQ(MFX::profileEntries(true),
            (std::map<std::string, std::string>{{"dxgi.metalfxDLSS", "True"},
                                                {"dxmt.ngxD3D12", "True"}}));
}

TEST(MetalFXRisk, RawValues) {
  EXPECT_EQ(MFX::rawValue(MFX::Risk::antiCheat), "antiCheat");
  EXPECT_EQ(MFX::riskFromRaw("online"), MFX::Risk::online);
  // Reading is case-sensitive, and an unknown spelling gives no value instead of a default risk.
  EXPECT_EQ(MFX::riskFromRaw("Online"), std::nullopt);
}

}  // namespace
}  // namespace ombrel
