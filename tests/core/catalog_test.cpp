/*
 * Checks the problems the catalogue's validation reports, the JSON it exports and where its list
 * of profiles comes from. Small builders make the profiles, and the validation tests compare whole
 * lists of messages, so a missing, extra or reordered message fails. The provider that hands out
 * the list is static state: one fixture clears it after each test, which brings the bundled
 * catalogue back. The last tests read the real profiles.json in several languages, to show that
 * the shipped data passes the same validation and uses the reader's features.
 */
#include "core/catalog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/profile_pack.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using nlohmann::json;
using Problems = std::vector<std::string>;

// The title repeats the id, as no check here depends on it. The home is Steam unless given, so a
// valid variant of such a profile has to name another store.
TuningProfile game(std::string id, std::int64_t number, std::vector<std::string> exeNames,
                   std::optional<Store> home = Store::steam) {
  TuningProfile p;
  p.id = std::move(id);
  p.title = p.id;
  p.number = number;
  p.home = home;
  p.match.exeNames = std::move(exeNames);
  return p;
}

// Copies the main profile first, because a variant must share its number and its programs. Only
// the id, the home and the link to the main profile differ, so a test that wants another fault has
// to add it afterwards.
TuningProfile variant(std::string id, const TuningProfile& main, std::optional<Store> home) {
  TuningProfile v = main;
  v.id = std::move(id);
  v.home = home;
  v.variantOf = main.id;
  return v;
}

// Takes the profile by value, so the shared profiles a and b stay as they were for the other rows.
TuningProfile withSteam(TuningProfile p, std::vector<std::int64_t> ids) {
  p.match.steamAppIDs = std::move(ids);
  return p;
}

TuningProfile withLauncher(TuningProfile p, std::string launcher) {
  p.launchExe = std::move(launcher);
  return p;
}

// A repeated value is reported once for each repeat, not once per value: three profiles with the
// id "a" give the message twice. Exe names are compared without regard to case, so Game.EXE and
// game.exe clash. Between a main profile and its variant, shared numbers and programs are no
// clash.
TEST(CatalogValidate, FindsEachKindOfProblem) {
  const TuningProfile a = game("a", 1, {"a.exe"});
  const TuningProfile b = game("b", 2, {"b.exe"});
  // A variant must point to a main profile. One that points to another variant gets the same
  // message as one that points nowhere, since a-gog is in the list but is itself a variant. Its
  // store must differ from the main profile's, and having no home counts as a store here, so two
  // profiles without one clash. The Chinese Battle.net counts as a store of its own.
  const struct {
    const char* what;
    // A program name must end in .exe, in any case, so GAME.EXE passes and game.dll doesn't.
    // Separators, square brackets, semicolons, commas, a trailing space and control characters are
    // refused; the bytes C2 85 are the control character U+0085 in UTF-8.
    std::vector<TuningProfile> profiles;
    // The launcher is reduced to its last path component before it is compared, without regard to
    // case, with the listed programs. Both kinds of slash separate, and doubled or trailing ones
    // are skipped: "a//run.exe/" gives run.exe and "bin\LAUNCHER.exe" gives LAUNCHER.exe. A path
    // of nothing but separators is kept whole. A variant's programs are compared in order, also
    // without regard to case.
    Problems expected;
  } cases[] = {
      {"an empty catalog", {}, {}},
      {"a sound catalog", {a, b, variant("a-bnet", a, Store::battlenet)}, {}},
      {"one id three times",
       {a, game("a", 2, {"x.exe"}), game("a", 3, {"y.exe"})},
       {"id used twice: a", "id used twice: a"}},
      {"a repeated number", {a, game("c", 1, {"c.exe"})}, {"number used twice: 1"}},
      {"a variant repeating its main profile's number", {a, variant("a-gog", a, Store::gog)}, {}},
      {"a Steam app id listed again",
       {withSteam(a, {620}), withSteam(b, {400, 620})},
       {"Steam app id used twice: 620"}},
      {"exe names differing only in case",
       {game("a", 1, {"Game.EXE"}), game("b", 2, {"game.exe"})},
       {"exe used twice: game.exe"}},
      {"a variant of a missing profile",
       {a, variant("c-gog", game("c", 1, {"a.exe"}), Store::gog)},
       {"c-gog is a variant of c, which isn’t in the catalog"}},
      {"a variant of a variant",
       {a, variant("a-gog", a, Store::gog),
        variant("a-epic", variant("a-gog", a, Store::gog), Store::epic)},
       {"a-epic is a variant of a-gog, which isn’t in the catalog"}},
      {"a variant with the same store",
       {a, variant("a-2", a, Store::steam)},
       {"a-2 has the same store as a"}},
      {"a variant and a main profile without a home",
       {game("n", 1, {"n.exe"}, std::nullopt),
        variant("n-2", game("n", 1, {"n.exe"}, std::nullopt), std::nullopt)},
       {"n-2 has the same store as n"}},
      {"a China variant of a Battle.net game",
       {game("w", 1, {"w.exe"}, Store::battlenet),
        variant("w-cn", game("w", 1, {"w.exe"}, Store::battlenet), Store::battlenetCN)},
       {}},
      {"a variant wrong in every way",
       {a,
        [&] {
          // The copy starts out with the right number and programs, so each is spoilt by hand. The
          // three faults are independent: one doesn't hide the next, and they come out as store,
          // number, programs.
          TuningProfile v = variant("a-2", a, Store::steam);
          v.number = 9;
          v.match.exeNames = {"other.exe"};
          return v;
        }()},
       {"a-2 has the same store as a", "a-2 doesn’t have a’s number",
        "a-2 runs other programs than a"}},
      {"a variant with its programs in another case",
       {game("m", 1, {"One.exe", "Two.exe"}),
        variant("m-gog", game("m", 1, {"one.EXE", "TWO.exe"}), Store::gog)},
       {}},
      {"a variant with its programs in another order",
       {game("m", 1, {"one.exe", "two.exe"}),
        variant("m-gog", game("m", 1, {"two.exe", "one.exe"}), Store::gog)},
       {"m-gog runs other programs than m"}},
      {"programs that can't be listed",
       {game("p", 1,
             {"GAME.EXE", "game.exe ", "bin/game.exe", "win\\game.exe", "ga[me.exe", "ga]me.exe",
              "a;b.exe", "a,b.exe", "ga\tme.exe", std::string("ga\xC2\x85me.exe"), "game.dll"})},
       {"p: game.exe  can’t go in a Wine list or a dxmt.conf section",
        "p: bin/game.exe can’t go in a Wine list or a dxmt.conf section",
        "p: win\\game.exe can’t go in a Wine list or a dxmt.conf section",
        "p: ga[me.exe can’t go in a Wine list or a dxmt.conf section",
        "p: ga]me.exe can’t go in a Wine list or a dxmt.conf section",
        "p: a;b.exe can’t go in a Wine list or a dxmt.conf section",
        "p: a,b.exe can’t go in a Wine list or a dxmt.conf section",
        "p: ga\tme.exe can’t go in a Wine list or a dxmt.conf section",
        "p: ga\xC2\x85me.exe can’t go in a Wine list or a dxmt.conf section",
        "p: game.dll can’t go in a Wine list or a dxmt.conf section"}},
      {"a profile without programs", {withLauncher(game("e", 1, {}), "e.exe")}, {"e has no exe"}},
      {"a launcher listed as a process, after a backslash",
       {withLauncher(game("l", 1, {"game.exe", "Launcher.exe"}), "bin\\LAUNCHER.exe")},
       {"l: the launcher LAUNCHER.exe is listed as a process"}},
      {"a launcher after a slash and a doubled slash",
       {withLauncher(game("l", 1, {"run.exe"}), "a//run.exe/")},
       {"l: the launcher run.exe is listed as a process"}},
      {"a launcher made only of separators",
       {withLauncher(game("l", 1, {"/\\"}), "/\\")},
       {"l: /\\ can’t go in a Wine list or a dxmt.conf section",
        "l: the launcher /\\ is listed as a process"}},
      {"a launcher that is another program",
       {withLauncher(game("l", 1, {"game.exe"}), "Launcher/start.exe")},
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Catalog::validate(c.profiles), c.expected) << c.what;
}

TEST(CatalogValidate, ReportsInTheOrderOfItsChecks) {
  TuningProfile a = game("a", 1, {"a.exe"});
  // The doubled profile trips three checks at once: id, number and exe. The variant's main profile
  // z is built only to copy from and isn't in the list. The name "b" fails as a program because it
  // lacks .exe, and it also equals its own launcher.
  Problems problems = Catalog::validate(
      {a, a, variant("v", game("z", 1, {}), Store::gog), withLauncher(game("b", 2, {"b"}), "b")});
  EXPECT_EQ(problems, (Problems{"id used twice: a", "number used twice: 1", "exe used twice: a.exe",
                                "v is a variant of z, which isn’t in the catalog", "v has no exe",
                                "b: b can’t go in a Wine list or a dxmt.conf section",
                                "b: the launcher b is listed as a process"}));
}

// Fills the exported fields with values that can be told from the defaults: rawMouse and hideDX12
// are both the opposite of what a bare profile has, so a dropped setting would show. There are two
// Steam app ids because only the first is exported.
TuningProfile fullProfile() {
  TuningProfile p = game("full", 7, {"Full.exe", "Helper.exe"});
  p.title = "Full Game";
  p.support = Support::tuning;
  p.match.steamAppIDs = {1145360, 99};
  p.match.installHint = "Games/Full";
  p.launchExe = "Launcher/start.exe";
  p.launchArguments = {"-dx11"};
  p.online = OnlinePlay::singlePlayerOnly;
  p.antiCheat = "Guard";
  p.note = "A note.";
  p.caveat = "A caveat.";
  p.minimumMemoryGB = 16;
  p.defaults.rawMouse = true;
  p.defaults.hideDX12 = false;
  p.searchTerms = {"word"};
  p.lastTested = TuningProfile::Tested{"2026-01-05", "0.1.0", "ombrel-10.0"};
  p.environment = {{"WINENCPU", "4"}};  // not exported
  return p;
}

TEST(CatalogExport, ExportsTheSpecifiedKeys) {
  // Both sides are compared as parsed JSON, so key order and spacing don't matter here. A key too
  // many fails as well, which is how the environment is shown to stay out.
  json exported = json::parse(Catalog::exportJSON({fullProfile()}));
  json expected = json::parse(R"({
    "schema": 1,
    "games": [{
      "id": "full", "number": 7, "title": "Full Game", "store": "steam", "support": "tuning",
      "steamAppID": 1145360, "exeNames": ["Full.exe", "Helper.exe"], "installCheck": "Games/Full",
      "launchExe": "Launcher/start.exe", "launchArguments": ["-dx11"], "online": "singlePlayerOnly",
      "antiCheat": "Guard", "note": "A note.", "caveat": "A caveat.", "minimumMemoryGB": 16,
      "rawMouse": true, "hideDX12": false, "searchTerms": ["word"],
      "lastTested": {"date": "2026-01-05", "ombrelVersion": "0.1.0", "engine": "ombrel-10.0"}
    }]
  })");
  EXPECT_EQ(exported, expected);
}

TEST(CatalogExport, LeavesOutAbsentValuesButAlwaysWritesLists) {
  TuningProfile p = game("bare", 1, {}, std::nullopt);
  json exported = json::parse(Catalog::exportJSON({p}))["games"][0];
  // Absent values leave their key out altogether; they aren't written as null.
  for (const char* key :
       {"store", "steamAppID", "installCheck", "launchExe", "antiCheat", "caveat", "lastTested"}) {
    EXPECT_FALSE(exported.contains(key)) << key;
  }
  // A reader can loop over these lists without asking whether the key is there. at() throws when a
  // key is missing, so a left-out list can't pass as an empty one.
  for (const char* key : {"exeNames", "launchArguments", "searchTerms"}) {
    EXPECT_EQ(exported.at(key), json::array()) << key;
  }
  // The switches are written even when they hold their defaults.
  EXPECT_EQ(exported.at("hideDX12"), true);
  EXPECT_EQ(exported.at("rawMouse"), false);
}

TEST(CatalogExport, EmptyListAndDocumentForm) {
  // The text is compared literally, which fixes the indent of two spaces, the sorted keys and the
  // missing newline at the end.
  EXPECT_EQ(Catalog::exportJSON({}), "{\n  \"games\": [],\n  \"schema\": 1\n}");
  Catalog::Export record = Catalog::makeExport({});
  EXPECT_EQ(record.schema, 1);
  EXPECT_TRUE(record.games.empty());
  // Pretty-printed, keys sorted, "/" unescaped, text kept as UTF-8.
  TuningProfile p = fullProfile();
  p.note = "Läuft – gut.";
  // A variant is exported as a game of its own, after its main profile and with its own store.
  std::string text = Catalog::exportJSON({p, variant("full-gog", p, Store::gog)});
  EXPECT_TRUE(text.starts_with("{\n  \"games\": [\n    {\n      \"antiCheat\": \"Guard\",\n"))
      << text;
  EXPECT_NE(text.find("\"launchExe\": \"Launcher/start.exe\""), std::string::npos);
  EXPECT_NE(text.find("Läuft – gut."), std::string::npos);
  EXPECT_LT(text.find("\"antiCheat\""), text.find("\"caveat\""));
  EXPECT_LT(text.find("\"games\""), text.find("\"schema\""));
  EXPECT_EQ(json::parse(text)["games"].size(), 2u);
  EXPECT_EQ(json::parse(text)["games"][1]["store"], "gog");
}

TEST(CatalogExport, ExportedGameFromProfile) {
  Catalog::ExportedGame g(fullProfile());
  EXPECT_EQ(g.steamAppID, 1145360);
  EXPECT_EQ(g.store, "steam");
  EXPECT_EQ(g.installCheck, "Games/Full");
  EXPECT_EQ(g.lastTested,
            (Catalog::ExportedGame::LastTested{"2026-01-05", "0.1.0", "ombrel-10.0"}));
  // Building one game directly and exporting a list of one must give the same record.
  EXPECT_EQ(Catalog::makeExport({fullProfile()}).games, std::vector{g});
}

// For tests that replace the catalogue's list. TearDown also runs after a failed assertion, so a
// provider can't leak into tests that expect the bundled catalogue.
class CatalogProfiles : public ::testing::Test {
 protected:
  void TearDown() override { Catalog::setProvider(nullptr); }

  // Builds the list once and captures the shared pointer, so each call returns the same list and
  // it lives at least as long as the provider.
  static void provide(std::vector<TuningProfile> list) {
    auto shared = std::make_shared<const std::vector<TuningProfile>>(std::move(list));
    Catalog::setProvider([shared] { return shared; });
  }
};

TEST_F(CatalogProfiles, ReadsTheProvider) {
  TuningProfile a = game("a", 1, {"a.exe"});
  TuningProfile aGog = variant("a-gog", a, Store::gog);
  TuningProfile b = game("b", 2, {"b.exe"});
  provide({a, aGog, b});
  EXPECT_EQ(*Catalog::profiles(), (std::vector{a, aGog, b}));
  // Variants are left out and the order of the rest is kept.
  EXPECT_EQ(Catalog::primaryProfiles(), (std::vector{a, b}));
  EXPECT_EQ(Catalog::profile("a-gog"), aGog);
  // Ids are compared exactly, case included, unlike exe names.
  EXPECT_EQ(Catalog::profile("A"), std::nullopt);
  EXPECT_EQ(Catalog::profile("c"), std::nullopt);
}

// Validation would report the doubled id, but a lookup still has to give a definite answer: the
// earlier profile.
TEST_F(CatalogProfiles, FirstProfileWithTheIdWins) {
  TuningProfile first = game("a", 1, {"a.exe"});
  TuningProfile second = game("a", 2, {"b.exe"});
  provide({first, second});
  EXPECT_EQ(Catalog::profile("a"), first);
}

// Each call hands a list of its own, as when a catalogue update replaces the list between two
// looks: a loop over the list must hold it, or it reads freed memory (the sanitizers stop it).
TEST_F(CatalogProfiles, LoopsHoldTheListAnUpdateReplaces) {
  TuningProfile a = game("a", 1, {"a.exe"});
  TuningProfile aGog = variant("a-gog", a, Store::gog);
  TuningProfile b = game("b", 2, {"b.exe"});
  // The provider keeps the three profiles but no list. Each returned list is freed as soon as its
  // last holder lets go, which a temporary pointer in a range-based for would do too early.
  Catalog::setProvider([=] {
    return std::make_shared<const std::vector<TuningProfile>>(std::vector{a, aGog, b});
  });
  EXPECT_EQ(Catalog::profile("b"), b);
  EXPECT_EQ(Catalog::primaryProfiles(), (std::vector{a, b}));
}

TEST_F(CatalogProfiles, ANullListReadsAsEmpty) {
  // A default-made Profiles is a null pointer. The catalogue turns it into an empty list, so
  // callers can dereference the result without a check.
  Catalog::setProvider([] { return Catalog::Profiles(); });
  ASSERT_NE(Catalog::profiles(), nullptr);
  EXPECT_TRUE(Catalog::profiles()->empty());
}

TEST_F(CatalogProfiles, DefaultsToTheBundledCatalog) {
  std::optional<std::filesystem::path> file = Catalog::bundledFile();
  ASSERT_TRUE(file.has_value());
  // Both paths are made canonical, so links or different spellings of the same file don't count as
  // a difference.
  EXPECT_EQ(std::filesystem::canonical(*file),
            std::filesystem::canonical(testing::sourceDir() / "resources/catalog/profiles.json"));
  Catalog::Profiles bundled = Catalog::profiles();
  // This compares the pointers, not the contents: without a provider, the very list that
  // bundledProfiles holds is handed out.
  EXPECT_EQ(bundled, Catalog::bundledProfiles());
  EXPECT_FALSE(bundled->empty());
  EXPECT_TRUE(Catalog::profile("hades").has_value());
}

class BundledCatalog : public ::testing::Test {
 protected:
  // Reads the file in the source tree directly, without the provider, so that the language can be
  // chosen for each call.
  static ProfilePack read(std::string_view language) {
    std::string data = testing::readFile(testing::sourceDir() / "resources/catalog/profiles.json");
    EXPECT_FALSE(data.empty());
    return ProfilePack::fromData(data, language);
  }
};

TEST_F(BundledCatalog, ReadsAndChecksOut) {
  ProfilePack pack = read("en");
  // A lower bound, so that adding games doesn't break the test.
  EXPECT_GE(pack.games.size(), 5u);
  EXPECT_TRUE(Catalog::validate(pack.games).empty());
  EXPECT_EQ(pack.games, read("fr").games);  // no French texts: English throughout
}

TEST_F(BundledCatalog, ExercisesTheReader) {
  ProfilePack english = read("en");
  ProfilePack german = read("de");
  // Returns a copy. ADD_FAILURE notes the missing id without leaving the lambda, so an empty
  // profile is returned to let the caller go on.
  auto find = [](const ProfilePack& pack, std::string_view id) {
    for (const TuningProfile& p : pack.games) {
      if (p.id == id) return p;
    }
    ADD_FAILURE() << "no profile " << id;
    return TuningProfile();
  };
  EXPECT_TRUE(find(english, "hades").matches(1145360));
  EXPECT_TRUE(find(english, "overwatch-2").matches("pro", Store::battlenet));
  EXPECT_TRUE(find(english, "overwatch-2-steam").matches(2357570));
  // The Steam edition is a profile of its own that names its main profile by id, so its app id is
  // matched on the variant.
  EXPECT_EQ(find(english, "overwatch-2-steam").variantOf, "overwatch-2");
  EXPECT_TRUE(find(english, "diablo-iv-cn").matches("FEN", Store::battlenetCN));
  // Differing notes show that the German text is really read and isn't the English fallback.
  EXPECT_NE(find(english, "hades").note, find(german, "hades").note);
  // An empty German caveat falls back to English.
  EXPECT_EQ(find(german, "cyberpunk-2077").caveat, find(english, "cyberpunk-2077").caveat);
  EXPECT_EQ(find(german, "cyberpunk-2077").installNotice->confirm, "Installieren");
  EXPECT_EQ(find(english, "hades").defaults.dxmt.at("d3d11.shaderCompilerThreads"), "4");
  EXPECT_EQ(find(english, "lanternfall").environment.at("WINE_LARGE_ADDRESS_AWARE"), "1");
  EXPECT_EQ(find(english, "lanternfall").launchExe, "Launcher/LanternfallLauncher.exe");
  EXPECT_EQ(find(english, "lanternfall").tips.at(0).code, "fps_max 60");
}

}  // namespace
}  // namespace ombrel
