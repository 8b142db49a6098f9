#include "core/store_description.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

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
