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
  EXPECT_EQ(json(StoreApp{Store::epic, "Fennel", std::nullopt, std::nullopt}).dump(),
            R"({"id":"Fennel","store":"epic"})");
  EXPECT_EQ(json(StoreApp{Store::epic, "Fennel", "ns1", "item9"}).dump(),
            R"({"id":"Fennel","item":"item9","namespace":"ns1","store":"epic"})");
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
    EXPECT_EQ(json::parse(json(app).dump()).get<StoreApp>(), app) << json(app).dump();
  }
}

TEST(StoreApp, UnreadableOptionalFieldsReadAsAbsent) {
  StoreApp app = json::parse(R"({"store":"gog","id":"1","namespace":7,"item":null,"extra":1})")
                     .get<StoreApp>();
  EXPECT_EQ(app, (StoreApp{Store::gog, "1", std::nullopt, std::nullopt}));
  app = json::parse(R"({"store":"gog","id":"1","namespace":["a"],"item":{"b":1}})").get<StoreApp>();
  EXPECT_EQ(app, (StoreApp{Store::gog, "1", std::nullopt, std::nullopt}));
}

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
  EXPECT_EQ(set.size(), 1 + std::size(different));
  EXPECT_EQ(std::hash<StoreApp>{}(base),
            std::hash<StoreApp>{}(StoreApp{Store::epic, "a", "n", "i"}));
}

TEST(InstallerFormat, RawValues) {
  EXPECT_EQ(rawValue(InstallerFormat::exe), "exe");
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
    const StoreDescription& description = *store::descriptor(store);
    EXPECT_FALSE(description.playOpensStore) << description.title;
    EXPECT_FALSE(description.helpTopic.empty()) << description.title;
    // The installer of an exe store is among the programs whose windows stand for it.
    if (description.installer.format == InstallerFormat::exe) {
      EXPECT_NE(std::find(description.windowPrograms.begin(), description.windowPrograms.end(),
                          description.installer.fileName),
                description.windowPrograms.end())
          << description.title;
    }
  }
  EXPECT_EQ(StoreDescription::gog().sourcesLine,
            std::string(Brand::name) + " installs GOG Galaxy in its own space. You sign in there.");
}

TEST(StoreDescription, PlayHints) {
  EXPECT_EQ(StoreDescription::pressPlayHint("EA app", "Mass Effect"),
            "Press Play in EA app to start Mass Effect");
  EXPECT_EQ(StoreDescription::notStartedHint("EA app", "Mass Effect"),
            "Mass Effect hasn’t started. Press Play in EA app to start it.");
}

}  // namespace
}  // namespace ombrel
