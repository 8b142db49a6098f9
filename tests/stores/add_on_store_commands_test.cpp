// The add-on stores' commands as the real descriptions give them, and the ids read from the
// store clients' own files that are escaped or refused on their way into a request.
#include "stores/add_on_store_commands.h"

#include <gtest/gtest.h>

#include "stores/store_client.h"
#include "stores/store_game.h"

namespace ombrel {
namespace {

using Args = std::vector<std::string>;

// An expected value of nullopt means that no request may be made at all, which is not the same as
// an empty argument list.
struct RequestCase {
  std::string name;
  StoreApp app;
  bool install;
  std::optional<Args> expected;
};

StoreApp app(Store store, std::string id, std::optional<std::string> space = std::nullopt,
             std::optional<std::string> item = std::nullopt) {
  return StoreApp{.store = store, .id = std::move(id), .namespace_ = space, .item = item};
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of RequestCase.
// Without it, a failure would print the raw bytes of the case.
void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

class AddOnRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(AddOnRequest, FromTheDescription) {
  const RequestCase& c = GetParam();
  auto commands = AddOnStoreCommandSource().commands(c.app.store);
  ASSERT_TRUE(commands.has_value());
  EXPECT_EQ(commands->request(c.app, c.install), c.expected);
}

const std::string epicPrefix = "com.epicgames.launcher://apps/";
const std::string epicSuffix = "?action=launch&silent=true";

// Characters that have a meaning in a URL are escaped, so an id stays one piece: fn&action=x
// becomes fn%26action%3Dx and adds no second action. Ids that escaping cannot help are refused,
// such as an empty one, a lone dot step or one with a control character. Epic's parts go in the
// order namespace, item, id, although app() takes the id first. For EA the item may list several
// offers, so its comma separates them, while a comma in the single id is refused. The names must
// be unique and free of punctuation, since they become test names.
INSTANTIATE_TEST_SUITE_P(
    Ids, AddOnRequest,
    ::testing::Values(
        RequestCase{"EpicAllThreeParts", app(Store::epic, "fn", "ns", "it"), false,
                    Args{epicPrefix + "ns%3Ait%3Afn" + epicSuffix}},
        RequestCase{"EpicInstallOnlyOpens", app(Store::epic, "fn"), true, std::nullopt},
        RequestCase{"EpicQuoteAndSpaceEscaped", app(Store::epic, "f\"n x"), false,
                    Args{epicPrefix + "f%22n%20x" + epicSuffix}},
        RequestCase{"EpicAmpersandCannotAddAQueryPart", app(Store::epic, "fn&action=x"), false,
                    Args{epicPrefix + "fn%26action%3Dx" + epicSuffix}},
        RequestCase{"EpicSlashCannotAddAPathStep", app(Store::epic, "a/../b"), false,
                    Args{epicPrefix + "a%2F..%2Fb" + epicSuffix}},
        // Its parts are joined with an encoded ":", so one inside a part would move them.
        RequestCase{"EpicColonRefused", app(Store::epic, "fn", "ns:x", "it"), false, std::nullopt},
        RequestCase{"EpicDotStepRefused", app(Store::epic, ".."), false, std::nullopt},
        RequestCase{"EpicLineBreakRefused", app(Store::epic, "fn\n-x"), false, std::nullopt},
        RequestCase{"EpicEmptyRefused", app(Store::epic, ""), false, std::nullopt},
        RequestCase{"GOGDigits", app(Store::gog, "1207658924"), false,
                    Args{"/command=runGame", "/gameId=1207658924"}},
        RequestCase{"GOGSwitchRefused", app(Store::gog, "1 /command=x"), false, std::nullopt},
        RequestCase{"EAOneOffer", app(Store::ea, "Origin.OFR.50.0001"), false,
                    Args{"origin2://game/launch?offerIds=Origin.OFR.50.0001"}},
        RequestCase{"EAItemOffersJoined", app(Store::ea, "a", std::nullopt, "a&b,c d"), false,
                    Args{"origin2://game/launch?offerIds=a%26b,c%20d"}},
        RequestCase{"EACommaInTheSingleIdRefused", app(Store::ea, "a,b"), false, std::nullopt},
        RequestCase{"EADotStepInTheItemRefused", app(Store::ea, "a", std::nullopt, "b,.."), false,
                    std::nullopt},
        RequestCase{"AmazonSlashEscaped", app(Store::amazon, "amzn1.adg/x?y#z"), false,
                    Args{"amazon-games://play/amzn1.adg%2Fx%3Fy%23z"}},
        RequestCase{"AmazonDotStepRefused", app(Store::amazon, ".."), false, std::nullopt},
        RequestCase{"AmazonTabRefused", app(Store::amazon, "a\tb"), false, std::nullopt}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(AddOnCommands, SwitchesInstallerLineAndLimitComeFromTheDescription) {
  AddOnStoreCommandSource source;
  // These two stores have no commands here, so a caller has to handle an empty result before using
  // one.
  EXPECT_FALSE(source.commands(Store::steam).has_value());
  EXPECT_FALSE(source.commands(Store::battlenet).has_value());

  auto epic = source.commands(Store::epic);
  ASSERT_TRUE(epic.has_value());
  // The inner parentheses keep the commas of the list from being read as further macro arguments.
  EXPECT_EQ(epic->clientSwitches, (Args{"-SkipBuildPatchPrereq", "-opengl"}));
  // An .msi is not a program, so msiexec opens it, and it needs a Windows path: /data/downloads
  // becomes Z:\data\downloads, with Z: standing for the root of the Unix file system.
  EXPECT_EQ(epic->installerArguments("/data/downloads/EpicInstaller.msi"),
            (Args{"msiexec", "/i", "Z:\\data\\downloads\\EpicInstaller.msi", "/qn"}));
  // Compared with the description itself, so a new limit there needs no change here.
  EXPECT_EQ(epic->installerTimeout, StoreDescription::epic().installer.timeout);

  auto ea = source.commands(Store::ea);
  ASSERT_TRUE(ea.has_value());
  EXPECT_TRUE(ea->clientSwitches.empty());
  // An .exe is started directly, so its Unix path stays as it is and only the quiet switches
  // follow.
  EXPECT_EQ(ea->installerArguments("/d/EAappInstaller.exe"),
            (Args{"/d/EAappInstaller.exe", "/quiet", "/norestart"}));
}

TEST(AddOnCommands, TheClientLineCarriesTheEscapedRequest) {
  Game game = testing::storeBottleGame(LaunchMethod::storeApp(app(Store::amazon, "a b&c")),
                                       std::nullopt, Store::amazon);
  // The escaped request follows the client's path as one argument, although the id contains a
  // space.
  EXPECT_EQ(StoreClient::clientArguments(Store::amazon, "C", &game, false, true),
            (Args{"C", "amazon-games://play/a%20b%26c"}));
  Game refused = testing::storeBottleGame(LaunchMethod::storeApp(app(Store::amazon, "..")),
                                          std::nullopt, Store::amazon);
  // A refused id drops the request but not the client: the line still starts it, with nothing
  // after its path.
  EXPECT_EQ(StoreClient::clientArguments(Store::amazon, "C", &refused, false, true), (Args{"C"}));
}

}  // namespace
}  // namespace ombrel
