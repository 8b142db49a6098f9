/*
 * Pins down the fixed facts about each store and the way the related enumerations are read from
 * text and JSON. A table in the order of store::allCases() drives the general checks, and later
 * tests look closer at installer addresses, signers, Battle.net regions and client locales. Four
 * stores have a StoreDescription, and the accessors in the store namespace must give the same
 * values as that object. Reading is strict for stores, regions and online play, but lenient for
 * support levels, where an unknown text becomes preview.
 */
#include "core/store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "core/store_description.h"
#include "platform/languages.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// Expected values for one store. The views point at string literals, which live for the whole run.
// The last member says whether store::descriptor returns an object or null.
struct StoreFacts {
  Store store;
  std::string_view raw;
  std::string_view title;
  std::string_view clientPath;
  std::string_view exeName;
  std::string_view installerFileName;
  InstallerFormat format;
  bool described;
};

// The rows follow the order of store::allCases() and are compared index by index, so a new store
// needs its row at the same position.
const StoreFacts kStores[] = {
    {Store::battlenet, "battlenet", "Battle.net",
     "drive_c/Program Files (x86)/Battle.net/Battle.net.exe", "Battle.net.exe",
     "Battle.net-Setup.exe", InstallerFormat::exe, false},
    {Store::steam, "steam", "Steam", "drive_c/Program Files (x86)/Steam/steam.exe", "steam.exe",
     "SteamSetup.exe", InstallerFormat::exe, false},
    {Store::battlenetCN, "battlenet-cn", "Battle.net (China)",
     "drive_c/Program Files (x86)/Battle.net/Battle.net.exe", "Battle.net.exe",
     "Battle.net-Setup-CN.exe", InstallerFormat::exe, false},
    {Store::epic, "epic", "Epic Games Store",
     "drive_c/Program Files (x86)/Epic Games/Launcher/Portal/Binaries/Win64/EpicGamesLauncher.exe",
     "EpicGamesLauncher.exe", "EpicInstaller-20.3.3.msi", InstallerFormat::msi, true},
    {Store::gog, "gog", "GOG Galaxy", "drive_c/Program Files (x86)/GOG Galaxy/GalaxyClient.exe",
     "GalaxyClient.exe", "GOG_Galaxy_2.0.exe", InstallerFormat::exe, true},
    {Store::ea, "ea", "EA app",
     "drive_c/Program Files/Electronic Arts/EA Desktop/EA Desktop/EADesktop.exe", "EADesktop.exe",
     "EAappInstaller.exe", InstallerFormat::exe, true},
    {Store::amazon, "amazon", "Amazon Games",
     "drive_c/users/player/AppData/Local/Amazon Games/App/Amazon Games.exe", "Amazon Games.exe",
     "AmazonGamesSetup.exe", InstallerFormat::exe, true},
};

TEST(Store, FactsOfEveryStore) {
  // This has to stop the test on a mismatch: the loop indexes allCases() by the table's size and
  // would read past the end of a shorter list.
  ASSERT_EQ(store::allCases().size(), std::size(kStores));
  for (std::size_t i = 0; i < std::size(kStores); ++i) {
    const StoreFacts& f = kStores[i];
    SCOPED_TRACE(f.raw);
    EXPECT_EQ(store::allCases()[i], f.store);
    EXPECT_EQ(rawValue(f.store), f.raw);
    // Reading the raw text back closes the circle, so no two stores can share a raw text.
    EXPECT_EQ(store::fromRaw(f.raw), f.store);
    EXPECT_EQ(store::title(f.store), f.title);
    EXPECT_EQ(store::clientPath(f.store), f.clientPath);
    EXPECT_EQ(store::clientExeName(f.store), f.exeName);
    EXPECT_EQ(store::installerFileName(f.store), f.installerFileName);
    EXPECT_EQ(store::installerFormat(f.store), f.format);
    EXPECT_EQ(store::descriptor(f.store) != nullptr, f.described);
  }
}

TEST(Store, RawValuesMatchExactly) {
  // Matching does no case folding, trimming or respelling. "battlenetCN" is the enumerator's name,
  // while the text that reads as that store is "battlenet-cn".
  for (std::string_view text :
       {"Steam", "STEAM", "battlenetCN", "battlenet_cn", " steam", "", "steam ", "Epic"}) {
    EXPECT_EQ(store::fromRaw(text), std::nullopt) << text;
  }
}

TEST(Store, InstallerAddresses) {
  for (Store s : store::allCases()) {
    std::vector<std::string> urls = store::installerURLs(s);
    // Calling front() on an empty vector is undefined, so an empty list must end the test here.
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(store::installerURL(s), urls.front());
    // Steam has a second address. installerURL gives the first one, so the order of the list
    // matters.
    EXPECT_EQ(urls.size(), s == Store::steam ? 2u : 1u) << rawValue(s);
    for (const std::string& url : urls) {
      EXPECT_TRUE(url.starts_with("https://")) << url;
      // The address ends in the installer, so the downloaded file keeps its name.
      if (s != Store::battlenet && s != Store::battlenetCN) {
        // The two Battle.net addresses carry the file name in the query, after "installer=", so no
        // slash stands before it. They are checked on their own further down.
        EXPECT_TRUE(url.ends_with("/" + store::installerFileName(s))) << url;
      }
    }
  }
  std::vector<std::string> steam = store::installerURLs(Store::steam);
  // The two addresses differ but end in the same path, so the file has the same name whichever one
  // it comes from.
  EXPECT_NE(steam[0], steam[1]);
  for (const std::string& url : steam)
    EXPECT_TRUE(url.ends_with("/client/installer/SteamSetup.exe"));
  EXPECT_TRUE(store::installerURL(Store::battlenet)
                  .ends_with("/download/getInstaller?os=win&installer=Battle.net-Setup.exe"));
  EXPECT_TRUE(store::installerURL(Store::battlenetCN)
                  .ends_with("/download/getInstaller?os=win&installer=Battle.net-Setup-CN.exe"));
  // Both editions have the same client path, so the address and the installer's file name are what
  // keeps their downloads apart.
  EXPECT_NE(store::installerURL(Store::battlenet), store::installerURL(Store::battlenetCN));
  EXPECT_TRUE(store::installerURL(Store::epic)
                  .ends_with("/Builds/UnrealEngineLauncher/Installers/Windows/"
                             "EpicInstaller-20.3.3.msi"));
  EXPECT_TRUE(store::installerURL(Store::gog).ends_with("/download/GOG_Galaxy_2.0.exe"));
  EXPECT_TRUE(store::installerURL(Store::ea).ends_with(
      "/EA-Desktop-Client-Download/installer-releases/EAappInstaller.exe"));
  EXPECT_TRUE(store::installerURL(Store::amazon).ends_with("/AmazonGamesSetup.exe"));
}

TEST(Store, AddOnStoresForwardToTheirDescription) {
  // The table holds addresses, so the descriptor check below is one of identity: a copy with equal
  // contents would fail it.
  const std::pair<Store, const StoreDescription*> described[] = {
      {Store::epic, &StoreDescription::epic()},
      {Store::gog, &StoreDescription::gog()},
      {Store::ea, &StoreDescription::ea()},
      {Store::amazon, &StoreDescription::amazon()}};
  for (const auto& [s, description] : described) {
    EXPECT_EQ(store::descriptor(s), description);
    EXPECT_EQ(store::title(s), description->title);
    EXPECT_EQ(store::clientPath(s), description->clientPath);
    EXPECT_EQ(store::installerURL(s), description->installer.url);
    EXPECT_EQ(store::installerFileName(s), description->installer.fileName);
    EXPECT_EQ(store::installerFormat(s), description->installer.format);
  }
  // Shared: fetched twice, the same object.
  EXPECT_EQ(&StoreDescription::gog(), &StoreDescription::gog());
}

TEST(Store, InstallerVerification) {
  struct Row {
    Store store;
    std::optional<std::string> signer;
    bool canBeVerified;
  };
  // In these rows a store can be verified exactly when it has a signer. The Chinese edition has
  // none, although the global one does.
  const Row rows[] = {
      {Store::battlenet, "Blizzard Entertainment, Inc.", true},
      {Store::steam, "Valve Corp.", true},
      {Store::battlenetCN, std::nullopt, false},
      {Store::epic, std::nullopt, false},
      {Store::gog, std::nullopt, false},
      {Store::ea, std::nullopt, false},
      {Store::amazon, std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(rawValue(row.store));
    EXPECT_EQ(store::installerSigner(row.store), row.signer);
    EXPECT_EQ(store::installerCanBeVerified(row.store), row.canBeVerified);
    // Battle.net is left out here because it may list digests; their form is checked after the
    // loop.
    if (row.store != Store::battlenet) {
      EXPECT_TRUE(store::installerDigests(row.store).empty());
    }
  }
  for (const std::string& digest : store::installerDigests(Store::battlenet)) {
    // A digest is written as 64 lower-case hexadecimal digits, which stand for 32 bytes.
    // Upper-case letters would fail the search on the next line.
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_EQ(StoreDescription::gog().installer.slot, Authenticode::Slot::gog());
  // GOG is the one described store with a signature slot. The other three must leave it unset.
  for (const StoreDescription* d :
       {&StoreDescription::epic(), &StoreDescription::ea(), &StoreDescription::amazon()}) {
    EXPECT_EQ(d->installer.slot, std::nullopt);
  }
}

TEST(Store, GogSlotIsTheReservedArea) {
  const Authenticode::Slot& slot = Authenticode::Slot::gog();
  EXPECT_EQ(slot.marker, (std::vector<std::uint8_t>{0x47, 0x4F, 0x47, 0xFF}));
  EXPECT_EQ(slot.size, 10240);
  // The comparison is exact, so the two spaces after the first word belong to the expected text
  // and must not be tidied away.
  EXPECT_EQ(slot.subject.organization, "GOG  sp. z o.o");
  EXPECT_EQ(slot.subject.country, "PL");
  // Slot::gog() hands out a reference to one shared object, so both calls must give the same
  // address.
  EXPECT_EQ(&slot, &Authenticode::Slot::gog());
}

TEST(Store, BattlenetFacts) {
  for (Store s : store::allCases()) {
    bool battlenet = s == Store::battlenet || s == Store::battlenetCN;
    EXPECT_EQ(store::isBattlenet(s), battlenet) << rawValue(s);
    if (!battlenet) {
      EXPECT_EQ(store::battlenetRegion(s), std::nullopt);
      // German is a language the Battle.net client has, so the missing locale here comes from the
      // store and not from the language.
      EXPECT_EQ(store::clientLocale(s, FixedLanguages({"de-DE"})), std::nullopt);
    }
  }
  EXPECT_EQ(store::battlenetRegion(Store::battlenet), BattlenetRegion::global);
  EXPECT_EQ(store::battlenetRegion(Store::battlenetCN), BattlenetRegion::china);
  // The mapping has to work in both directions: region from store above, store from region here.
  EXPECT_EQ(battlenet_region::store(BattlenetRegion::global), Store::battlenet);
  EXPECT_EQ(battlenet_region::store(BattlenetRegion::china), Store::battlenetCN);
  EXPECT_EQ(battlenet_region::allCases(),
            (std::array<BattlenetRegion, 2>{BattlenetRegion::global, BattlenetRegion::china}));
  EXPECT_EQ(battlenet_region::fromRaw("china"), BattlenetRegion::china);
  EXPECT_EQ(battlenet_region::fromRaw("China"), std::nullopt);
}

TEST(Store, ClientLocaleFollowsThePreferredLanguages) {
  // Preferences are tried in order. nl-NL has no client locale and is passed over, then fr-CA
  // matches by language alone and gives frFR. If nothing matches, or the list is empty, the result
  // is enUS.
  EXPECT_EQ(store::clientLocale(Store::battlenet, FixedLanguages({"nl-NL", "fr-CA"})), "frFR");
  EXPECT_EQ(store::clientLocale(Store::battlenet, FixedLanguages({"nl-NL"})), "enUS");
  EXPECT_EQ(store::clientLocale(Store::battlenet, FixedLanguages({})), "enUS");
  // The Chinese edition ignores the preferences: German and even Taiwanese Chinese both give zhCN.
  EXPECT_EQ(store::clientLocale(Store::battlenetCN, FixedLanguages({"de-DE"})), "zhCN");
  EXPECT_EQ(store::clientLocale(Store::battlenetCN, FixedLanguages({"zh-TW"})), "zhCN");
}

TEST(Store, ClientLocaleReadsTheLanguagesOnEveryCall) {
  // On POSIX systems these three variables take precedence over LANG. They are cleared so that the
  // values set below decide, whatever the machine running the test has set.
  testing::ScopedEnv language("LANGUAGE", std::nullopt);
  testing::ScopedEnv all("LC_ALL", std::nullopt);
  testing::ScopedEnv messages("LC_MESSAGES", std::nullopt);
  {
    // The inner block ends this override before the next one for LANG begins.
    testing::ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(store::clientLocale(Store::battlenet), "deDE");
  }
  testing::ScopedEnv lang("LANG", "es_MX.UTF-8");
  // A language remembered from the first call would still give deDE here.
  EXPECT_EQ(store::clientLocale(Store::battlenet), "esMX");
  EXPECT_EQ(store::clientLocale(Store::battlenetCN), "zhCN");
}

TEST(Support, TitlesAndLenientReading) {
  const std::pair<Support, std::string_view> titles[] = {{Support::tuned, "Tuned"},
                                                         {Support::supported, "Supported"},
                                                         {Support::tuning, "Being tuned"},
                                                         {Support::preview, "Preview"}};
  for (const auto& [s, title] : titles) {
    EXPECT_EQ(support::title(s), title);
    // Each level must come back from its own JSON form. Without this check the fallback to preview
    // could hide a text that is written one way and read another.
    EXPECT_EQ(nlohmann::json(s).get<Support>(), s);
  }
  EXPECT_EQ(nlohmann::json("verified").get<Support>(), Support::preview);
  // "Tuned" is the title and not the raw text, and case counts, so it falls back to preview like
  // any unknown word. The leniency covers texts only: a number or null still throws.
  EXPECT_EQ(nlohmann::json("Tuned").get<Support>(), Support::preview);
  EXPECT_THROW(nlohmann::json(3).get<Support>(), DecodingError);
  EXPECT_THROW(nlohmann::json(nullptr).get<Support>(), DecodingError);
}

TEST(StoreJSON, StrictEnumerationsRefuseUnknownTexts) {
  for (Store s : store::allCases()) {
    nlohmann::json json = s;
    // The JSON form is the raw text itself, so changing a raw value also changes what stored JSON
    // must contain.
    EXPECT_EQ(json, std::string(rawValue(s)));
    EXPECT_EQ(json.get<Store>(), s);
  }
  for (OnlinePlay o : online_play::allCases()) EXPECT_EQ(nlohmann::json(o).get<OnlinePlay>(), o);
  EXPECT_EQ(nlohmann::json(OnlinePlay::singlePlayerOnly), "singlePlayerOnly");
  EXPECT_EQ(nlohmann::json(BattlenetRegion::china).get<BattlenetRegion>(), BattlenetRegion::china);

  // The same unknown text that reads as a preview support level fails these.
  const nlohmann::json unknown = "verified";
  EXPECT_THROW(unknown.get<Store>(), DecodingError);
  EXPECT_THROW(unknown.get<OnlinePlay>(), DecodingError);
  EXPECT_THROW(unknown.get<BattlenetRegion>(), DecodingError);
  EXPECT_THROW(nlohmann::json(1).get<Store>(), DecodingError);
  // A valid name inside a list is not unwrapped: the value itself must be a string.
  EXPECT_THROW(nlohmann::json::array({"steam"}).get<Store>(), DecodingError);
  EXPECT_THROW(nlohmann::json(true).get<OnlinePlay>(), DecodingError);
}

}  // namespace
}  // namespace ombrel
