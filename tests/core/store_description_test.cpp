#include "core/store_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "base/brand.h"
#include "base/decoding_error.h"

namespace ombrel {
namespace {

using nlohmann::json;

TEST(StoreApp, WritesOptionalKeysOnlyWhenPresent) {
  // The expected text has its keys in alphabetical order because nlohmann::json keeps objects
  // sorted, whatever order the fields are written in.
  EXPECT_EQ(json(StoreApp{Store::epic, "Fennel", std::nullopt, std::nullopt}).dump(),
            R"({"id":"Fennel","store":"epic"})");
  EXPECT_EQ(json(StoreApp{Store::epic, "Fennel", "ns1", "item9"}).dump(),
            R"({"id":"Fennel","item":"item9","namespace":"ns1","store":"epic"})");
  // An empty namespace is still a present one, so it is written as an empty string and only
  // nullopt leaves the key out.
  EXPECT_EQ(json(StoreApp{Store::gog, "", "", std::nullopt}).dump(),
            R"({"id":"","namespace":"","store":"gog"})");
}

TEST(StoreApp, RoundTrips) {
  const StoreApp apps[] = {
      {Store::epic, "Fennel", "ns1", "item9"},
      {Store::amazon, "amzn1.adg.product.1", std::nullopt, "x"},
      {Store::ea, "Origin.OFR.50.0001", std::nullopt, std::nullopt},
      {Store::steam, "440", std::nullopt, std::nullopt},
  };
  for (const StoreApp& app : apps) {
    // Goes through text rather than comparing json values, so escaping and parsing are part of the
    // trip.
    EXPECT_EQ(json::parse(json(app).dump()).get<StoreApp>(), app) << json(app).dump();
  }
}

// The optional fields are read leniently: a number, null, array or object there becomes nullopt
// instead of failing the whole value, and unknown keys are skipped.
TEST(StoreApp, UnreadableOptionalFieldsReadAsAbsent) {
  StoreApp app = json::parse(R"({"store":"gog","id":"1","namespace":7,"item":null,"extra":1})")
                     .get<StoreApp>();
  EXPECT_EQ(app, (StoreApp{Store::gog, "1", std::nullopt, std::nullopt}));
  app = json::parse(R"({"store":"gog","id":"1","namespace":["a"],"item":{"b":1}})").get<StoreApp>();
  EXPECT_EQ(app, (StoreApp{Store::gog, "1", std::nullopt, std::nullopt}));
}

// Store and id are strict, unlike the optional fields. Store names match by exact case, and a
// value that is not an object fails too. Each failure has to surface as DecodingError, not as an
// exception of the JSON library.
TEST(StoreApp, MissingOrUnreadableStoreOrIdFails) {
  for (std::string_view text : {
           R"({"id":"1"})",
           R"({"store":"gog"})",
           R"({"store":"GOG","id":"1"})",
           R"({"store":"origin","id":"1"})",
           R"({"store":3,"id":"1"})",
           R"({"store":"gog","id":1})",
           R"({"store":"gog","id":null})",
           R"(["gog","1"])",
           R"("gog:1")",
       }) {
    EXPECT_THROW(json::parse(text).get<StoreApp>(), DecodingError) << text;
  }
}

TEST(StoreApp, EqualityAndHashingCoverAllFields) {
  const StoreApp base{Store::epic, "a", "n", "i"};
  // Each entry differs from base in a single field, so a field left out of the comparison shows up
  // as a failure. Namespace appears twice, since nullopt and an empty string must both differ from
  // "n".
  const StoreApp different[] = {{Store::gog, "a", "n", "i"},
                                {Store::epic, "b", "n", "i"},
                                {Store::epic, "a", std::nullopt, "i"},
                                {Store::epic, "a", "", "i"},
                                {Store::epic, "a", "n", std::nullopt}};
  std::unordered_set<StoreApp> set = {base};
  for (const StoreApp& other : different) {
    EXPECT_NE(other, base);
    set.insert(other);
  }
  // Base plus five different values gives six entries; fewer would mean that two of them compare
  // equal.
  EXPECT_EQ(set.size(), 1 + std::size(different));
  // The second value is built separately, as equal values must hash alike for the unordered set to
  // find them.
  EXPECT_EQ(std::hash<StoreApp>{}(base),
            std::hash<StoreApp>{}(StoreApp{Store::epic, "a", "n", "i"}));
}

TEST(InstallerFormat, RawValues) {
  EXPECT_EQ(rawValue(InstallerFormat::exe), "exe");
  // The name nested in StoreDescription has to be usable as the same enum as the free
  // InstallerFormat.
  EXPECT_EQ(rawValue(StoreDescription::InstallerFormat::msi), "msi");
  EXPECT_EQ(installer_format::fromRaw("msi"), InstallerFormat::msi);
  EXPECT_EQ(installer_format::fromRaw("exe"), InstallerFormat::exe);
  EXPECT_EQ(installer_format::fromRaw("MSI"), std::nullopt);
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(StoreDescription, AllListsTheDescribedStoresInStoreOrder) {
  // The list holds only stores that have a description, and its order is part of the contract
  // because vectors compare element by element.
  EXPECT_EQ(StoreDescription::all(),
            (std::vector<Store>{Store::epic, Store::gog, Store::ea, Store::amazon}));
}

TEST(StoreDescription, ProgramListsAndTexts) {
  const StoreDescription& ea = StoreDescription::ea();
  EXPECT_EQ(ea.clientPrograms,
            (std::vector<std::string>{"EADesktop.exe", "QtWebEngineProcess.exe"}));
  EXPECT_EQ(ea.servicePrograms, std::vector<std::string>{"EABackgroundService.exe"});
  EXPECT_EQ(ea.windowPrograms, (std::vector<std::string>{"EADesktop.exe", "QtWebEngineProcess.exe",
                                                         "EAappInstaller.exe"}));
  EXPECT_TRUE(StoreDescription::epic().servicePrograms.empty());
  for (Store store : StoreDescription::all()) {
    // Dereferenced without a check, which relies on every store in all() having a descriptor.
    const StoreDescription& description = *store::descriptor(store);
    EXPECT_FALSE(description.playOpensStore) << description.title;
    EXPECT_FALSE(description.helpTopic.empty()) << description.title;
    // The installer of an exe store is among the programs whose windows stand for it.
    if (description.installer.format == InstallerFormat::exe) {
      // For EA this finds EAappInstaller.exe, which is in windowPrograms but not in
      // clientPrograms.
      EXPECT_NE(std::find(description.windowPrograms.begin(), description.windowPrograms.end(),
                          description.installer.fileName),
                description.windowPrograms.end())
          << description.title;
    }
  }
  // Built from Brand::name, so a change of brand does not break the expectation.
  EXPECT_EQ(StoreDescription::gog().sourcesLine(),
            std::string(Brand::name) + " installs GOG Galaxy in its own space. You sign in there.");
}

TEST(StoreDescription, PlayHints) {
  EXPECT_EQ(StoreDescription::pressPlayHint("EA app", "Mass Effect"),
            "Press Play in EA app to start Mass Effect");
  // The apostrophe is the curly one, so a straight one in the text would fail the comparison.
  EXPECT_EQ(StoreDescription::notStartedHint("EA app", "Mass Effect"),
            "Mass Effect hasn’t started. Press Play in EA app to start it.");
}

}  // namespace
}  // namespace ombrel

#include "core/discovered_game.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// One download: the content to write, the format it is expected to have, and whether it passes for
// an installer of that format.
struct MagicCase {
  std::string bytes;
  InstallerFormat format;
  bool installer;
};

void PrintTo(const MagicCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.bytes); }

class InstallerMagic : public ::testing::TestWithParam<MagicCase> {};

TEST_P(InstallerMagic, FileMustBeginWithTheFormatsBytes) {
  testing::TempDir dir;
  // The file has no extension, so the answer can come only from its content and the format asked
  // for.
  testing::writeFile(dir / "download", GetParam().bytes);
  EXPECT_EQ(isInstallerFile(dir / "download", GetParam().format), GetParam().installer);
}

// Covers a file shorter than the signature, an exact match, a longer file, swapped bytes, the
// signature of the other format and an empty file. The msi signature needs all eight bytes, so
// seven of them are refused.
INSTANTIATE_TEST_SUITE_P(
    Downloads, InstallerMagic,
    ::testing::Values(MagicCase{"M", InstallerFormat::exe, false},
                      MagicCase{"MZ", InstallerFormat::exe, true},
                      MagicCase{"MZ\x90\x00rest", InstallerFormat::exe, true},
                      MagicCase{"ZM", InstallerFormat::exe, false},
                      MagicCase{"MZ\x90\x00\x03\x00\x00\x00", InstallerFormat::msi, false},
                      MagicCase{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", InstallerFormat::msi, true},
                      MagicCase{"\xD0\xCF\x11\xE0\xA1\xB1\x1A", InstallerFormat::msi, false},
                      MagicCase{"", InstallerFormat::exe, false}));

// The parameterised tests are registered under the prefix Downloads/, so this plain TEST forms a
// suite of its own despite the shared name. A file that cannot be opened yields false, not an
// exception.
TEST(InstallerMagic, MissingFileIsNoInstaller) {
  EXPECT_FALSE(isInstallerFile("/nonexistent/installer.exe", InstallerFormat::exe));
}

TEST(OpensStoreCopy, Texts) {
  EXPECT_EQ(OpensStoreCopy::launchStep("Rockstar Games Launcher", "Max"),
            "Rockstar Games Launcher opens. Press Play there to start Max.");
  EXPECT_EQ(OpensStoreCopy::waiting("Rockstar Games Launcher", "Max"),
            "Press Play in Rockstar Games Launcher to start Max");
  EXPECT_EQ(OpensStoreCopy::notStarted("Rockstar Games Launcher", "Max"),
            "Max hasn’t started. Press Play in Rockstar Games Launcher to start it.");
}

// With no signer and no sha256 in a description, installerCanBeVerified() has to answer false. A
// store that gains either one, or is offered, will fail here and needs its own expectations.
TEST(StoreDescription, InstallersAreNeverCheckableAndNoStoreIsOffered) {
  for (Store store : StoreDescription::all()) {
    const StoreDescription& description = *store::descriptor(store);
    EXPECT_FALSE(description.offered) << description.title;
    EXPECT_FALSE(description.installer.signer) << description.title;
    EXPECT_TRUE(description.installer.sha256.empty()) << description.title;
    // Twenty minutes, the same for every described store.
    EXPECT_EQ(description.installer.timeout, std::chrono::seconds(1200));
    EXPECT_FALSE(store::installerCanBeVerified(store)) << description.title;
  }
  // Only some descriptions carry a slot, so code that uses it must allow for nullopt.
  EXPECT_TRUE(StoreDescription::gog().installer.slot.has_value());
  EXPECT_FALSE(StoreDescription::epic().installer.slot.has_value());
}

TEST(StoreDescription, InstallerCommandLines) {
  const std::filesystem::path file = "/data/tmp/Setup.exe";
  using Args = std::vector<std::string>;
  // For an exe the file itself is the program and comes first, with the path unchanged, followed
  // by the store's own switches.
  EXPECT_EQ(StoreDescription::amazon().installer.arguments(file),
            (Args{"/data/tmp/Setup.exe", "/silent"}));
  EXPECT_EQ(StoreDescription::ea().installer.arguments(file),
            (Args{"/data/tmp/Setup.exe", "/quiet", "/norestart"}));
  EXPECT_EQ(StoreDescription::gog().installer.arguments(file), (Args{"/data/tmp/Setup.exe"}));
  // An msi is not a program, so msiexec opens it and the file becomes an argument. That argument
  // is a Windows path: the "." part is dropped, the slashes turn into backslashes, and the Z:
  // drive stands for the root.
  EXPECT_EQ(StoreDescription::epic().installer.arguments("/data/./tmp/Epic.msi"),
            (Args{"msiexec", "/i", "Z:\\data\\tmp\\Epic.msi", "/qn"}));
}

TEST(StoreDescription, ClientSwitchesAndRequests) {
  EXPECT_EQ(StoreDescription::epic().clientSwitches,
            (std::vector<std::string>{"-SkipBuildPatchPrereq", "-opengl"}));
  for (Store store : {Store::gog, Store::ea, Store::amazon}) {
    EXPECT_TRUE(store::descriptor(store)->clientSwitches.empty());
  }
  // The id holds a space and a slash to show the escaping: they become %20 and %2F, so the slash
  // cannot split the id into two parts of the address.
  const StoreApp app{Store::amazon, "a b/c", std::nullopt, std::nullopt};
  for (Store store : StoreDescription::all()) {
    // With true as the second argument no store has a request, not even amazon, which has one for
    // false.
    EXPECT_EQ(store::descriptor(store)->request(app, true), std::nullopt);
  }
  EXPECT_EQ(StoreDescription::amazon().request(app, false),
            std::vector<std::string>{"amazon-games://play/a%20b%2Fc"});
}

// Returns one fixed game built from the store and bottle id it is given, so the test can see that
// the description passes its own store on.
class CountingDiscovery : public AddOnDiscovery {
 public:
  std::vector<DiscoveredGame> games(Store store, const std::filesystem::path&,
                                    const BottleID& bottleID) const override {
    return {DiscoveredGame(GameID::store(store, "x"), "X", bottleID,
                           LaunchMethod{StoreApp{store, "x", std::nullopt, std::nullopt}}, {},
                           std::nullopt, std::nullopt, std::nullopt, false, false)};
  }
  std::vector<std::filesystem::path> inputs(Store,
                                            const std::filesystem::path& bottle) const override {
    return {bottle / "system.reg"};
  }
};

TEST(StoreDescription, DiscoveryGoesThroughTheSetInDiscovery) {
  // Without an override both calls come back empty rather than failing.
  EXPECT_TRUE(StoreDescription::gog().discover("/b", BottleID(Store::gog)).empty());
  EXPECT_TRUE(StoreDescription::gog().discoveryInputs("/b").empty());
  // Held in a variable to the end of the test, since the calls below depend on the override.
  auto scope = AddOnDiscovery::sharedHolder().override(std::make_shared<CountingDiscovery>());
  auto games = StoreDescription::gog().discover("/b", BottleID(Store::gog));
  // ASSERT stops the test here, as games[0] on an empty vector would be undefined behaviour.
  ASSERT_EQ(games.size(), 1u);
  // The id joins the store's raw value and the app id with a colon: gog and x give gog:x.
  EXPECT_EQ(games[0].id.rawValue, "gog:x");
  EXPECT_EQ(StoreDescription::ea().discoveryInputs("/b"),
            std::vector<std::filesystem::path>{"/b/system.reg"});
}

}  // namespace
}  // namespace ombrel
