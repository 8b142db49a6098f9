/*
 * Checks what each add-on store's client is asked to do when a game starts. Epic and EA are
 * checked through a launch address, GOG and Amazon through a list of command-line arguments. A
 * launch description gives the store, the id and two optional texts, and ids are percent-encoded
 * on their way into an address. Passing true as the second argument of request yields nothing for
 * all four stores, even where the description is complete.
 */
#include "core/store_requests.h"

#include <gtest/gtest.h>

#include "core/store_description.h"

namespace ombrel {
namespace {

using Args = std::optional<std::vector<std::string>>;

// Namespace and item count only as a pair: if either is absent or empty, the address falls back to
// the id alone. The joining colons are encoded too, so ns, it and ap become ns%3Ait%3Aap.
TEST(EpicStoreRequest, NamespaceItemAndIdOrTheIdAlone) {
  EXPECT_EQ(EpicStore::launchURI({Store::epic, "ap", "ns", "it"}),
            "com.epicgames.launcher://apps/ns%3Ait%3Aap?action=launch&silent=true");
  EXPECT_EQ(EpicStore::launchURI({Store::epic, "ap", "ns", std::nullopt}),
            "com.epicgames.launcher://apps/ap?action=launch&silent=true");
  EXPECT_EQ(EpicStore::launchURI({Store::epic, "ap", "", "it"}),
            "com.epicgames.launcher://apps/ap?action=launch&silent=true");
  EXPECT_EQ(EpicStore::launchURI({Store::epic, "a p", std::nullopt, std::nullopt}),
            "com.epicgames.launcher://apps/a%20p?action=launch&silent=true");
  EXPECT_EQ(EpicStore::request({Store::epic, "ap", "ns", "it"}, true), std::nullopt);
}

TEST(GOGStoreRequest, DigitsOnly) {
  EXPECT_EQ(GOGStore::request({Store::gog, "1234", std::nullopt, std::nullopt}, false),
            (Args{{"/command=runGame", "/gameId=1234"}}));
  // One letter is enough to refuse the whole id. The empty id below needs its own check, because a
  // test for all digits holds on an empty text.
  EXPECT_EQ(GOGStore::request({Store::gog, "12a", std::nullopt, std::nullopt}, false),
            std::nullopt);
  EXPECT_EQ(GOGStore::request({Store::gog, "", std::nullopt, std::nullopt}, false), std::nullopt);
  EXPECT_EQ(GOGStore::request({Store::gog, "1234", std::nullopt, std::nullopt}, true),
            std::nullopt);
  // Full-width digits are numeric but no ASCII digits.
  EXPECT_FALSE(isASCIIDigit("\xEF\xBC\x91"));
  EXPECT_FALSE(isASCIIDigit("\xD9\xA1"));
  EXPECT_TRUE(isASCIIDigit("7"));
  // The function judges the text of a single character, so two digits together fail.
  EXPECT_FALSE(isASCIIDigit("77"));
}

TEST(EAStoreRequest, EveryOfferIdEncodedAndJoined) {
  // The list is split at its commas before encoding, so the commas stay literal. Empty entries
  // drop out: "a,b c,,d:e" leaves a, b%20c and d%3Ae.
  EXPECT_EQ(EAStore::launchURI({Store::ea, "a", std::nullopt, "a,b c,,d:e"}),
            "origin2://game/launch?offerIds=a,b%20c,d%3Ae");
  EXPECT_EQ(EAStore::launchURI({Store::ea, "Origin.OFR.1", std::nullopt, std::nullopt}),
            "origin2://game/launch?offerIds=Origin.OFR.1");
  // Commas alone hold no offer, so the id x is used as if there were no list.
  EXPECT_EQ(EAStore::launchURI({Store::ea, "x", std::nullopt, ",,"}),
            "origin2://game/launch?offerIds=x");
  EXPECT_EQ(EAStore::request({Store::ea, "x", std::nullopt, std::nullopt}, true), std::nullopt);
}

TEST(AmazonStoreRequest, EncodedId) {
  EXPECT_EQ(AmazonStore::request({Store::amazon, "amzn1.x y", std::nullopt, std::nullopt}, false),
            (Args{{"amazon-games://play/amzn1.x%20y"}}));
  EXPECT_EQ(AmazonStore::request({Store::amazon, "x", std::nullopt, std::nullopt}, true),
            std::nullopt);
}

}  // namespace
}  // namespace ombrel
