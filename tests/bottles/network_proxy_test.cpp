// The bottles' proxy rule: when the computer finds its proxy automatically, and the value that
// makes a bottle connect directly.
#include "bottles/network_proxy.h"

#include <gtest/gtest.h>

#include "registry_golden.h"

namespace ombrel {
namespace {

// Only a number equal to 1 switches a flag on. The integer 1 and the double 1.0 count, while 2 and
// the text "1" do not. A manual HTTPProxy entry alone gives false, because only the two automatic
// ways are asked about.
TEST(NetworkProxy, FindsAProxyByDiscoveryOrConfigurationFile) {
  struct Case {
    const char* what;
    ProxySettings settings;
    bool finds;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, false},
      {"discovery on", {{"ProxyAutoDiscoveryEnable", std::int64_t{1}}}, true},
      {"configuration file on", {{"ProxyAutoConfigEnable", std::int64_t{1}}}, true},
      {"both off",
       {{"ProxyAutoDiscoveryEnable", std::int64_t{0}}, {"ProxyAutoConfigEnable", std::int64_t{0}}},
       false},
      {"discovery as text", {{"ProxyAutoDiscoveryEnable", std::string("1")}}, false},
      {"discovery as 1.0", {{"ProxyAutoDiscoveryEnable", 1.0}}, true},
      {"discovery as 2", {{"ProxyAutoDiscoveryEnable", std::int64_t{2}}}, false},
      {"a manual proxy only", {{"HTTPProxy", std::string("proxy:3128")}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkProxy::findsProxy(c.settings), c.finds) << c.what;
}

// Absent settings (nullopt) are read as no proxy found, not as an error.
TEST(NetworkProxy, ComputerWithoutSettingsFindsNone) {
  EXPECT_FALSE(NetworkProxy::macFindsProxy(FixedSystemProxy(std::nullopt)));
  EXPECT_TRUE(NetworkProxy::macFindsProxy(
      FixedSystemProxy(ProxySettings{{"ProxyAutoConfigEnable", std::int64_t{1}}})));
  // The call without an argument reads the shared holder, so the replacement has to be in place
  // before it.
  auto scope = SystemProxy::sharedHolder().override(std::make_shared<FixedSystemProxy>(
      ProxySettings{{"ProxyAutoDiscoveryEnable", std::int64_t{1}}}));
  EXPECT_TRUE(NetworkProxy::macFindsProxy());
}

// The two values are 64 bytes long and differ only in byte 8, 0x01 for false and 0x09 for true. A
// registry file comes out only for false; for true it is empty, so nothing would be imported.
TEST(NetworkProxy, DirectConnectionValue) {
  const std::vector<std::uint8_t> direct = NetworkProxy::settings(false);
  ASSERT_EQ(direct.size(), 64u);
  std::vector<std::uint8_t> expected(64, 0);
  expected[0] = 0x46;
  expected[8] = 0x01;
  EXPECT_EQ(direct, expected);
  expected[8] = 0x09;
  EXPECT_EQ(NetworkProxy::settings(true), expected);
  EXPECT_TRUE(testing::matchesGolden(NetworkProxy::registryFile(false), "proxy-direct.reg"));
  EXPECT_TRUE(NetworkProxy::registryFile(true).isEmpty());
}

}  // namespace
}  // namespace ombrel
