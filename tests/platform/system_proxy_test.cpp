// The desktop's proxy mode as the bottles' proxy rule reads it.
#include "platform/system_proxy.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ombrel {
namespace {

using Answers = std::map<std::string, std::optional<std::string>>;

// Builds a reader whose command is answered from a map keyed by the last argument, the setting's
// name. An unlisted key and a listed empty optional both mean no answer. The answers are copied
// into the lambda because the parameter ends with this call; the vector behind asked is only
// pointed to and must outlive the reader.
GnomeSystemProxy desktop(Answers answers, std::vector<std::vector<std::string>>* asked = nullptr) {
  return GnomeSystemProxy([answers, asked](const std::vector<std::string>& arguments) {
    if (asked != nullptr) asked->push_back(arguments);
    auto found = answers.find(arguments.back());
    return found == answers.end() ? std::nullopt : found->second;
  });
}

ProxySettings settings(std::int64_t discovery, std::int64_t configuration) {
  return {{"ProxyAutoDiscoveryEnable", discovery}, {"ProxyAutoConfigEnable", configuration}};
}

TEST(GnomeSystemProxy, ModesBecomeTheTwoSwitches) {
  std::vector<std::vector<std::string>> asked;
  EXPECT_EQ(desktop({{"mode", "'none'\n"}}, &asked).current(), settings(0, 0));
  // In mode 'none' the mode is the only key asked for; the autoconfig URL is not queried.
  EXPECT_EQ(asked,
            (std::vector<std::vector<std::string>>{{"get", "org.gnome.system.proxy", "mode"}}));
  // A configured URL has no effect unless the mode is 'auto'.
  EXPECT_EQ(
      desktop({{"mode", "'manual'\n"}, {"autoconfig-url", "'http://wpad/x.pac'\n"}}).current(),
      settings(0, 0));
  // In 'auto' mode an empty or unanswered URL selects discovery; a URL that is set selects
  // configuration instead, never both.
  EXPECT_EQ(desktop({{"mode", "'auto'\n"}, {"autoconfig-url", "''\n"}}).current(), settings(1, 0));
  EXPECT_EQ(desktop({{"mode", "'auto'\n"}}).current(), settings(1, 0));
  ProxySettings configured = settings(0, 1);
  configured["ProxyAutoConfigURLString"] = std::string("http://wpad/x.pac");
  EXPECT_EQ(desktop({{"mode", "'auto'\n"}, {"autoconfig-url", "'http://wpad/x.pac'\n"}}).current(),
            configured);
}

TEST(GnomeSystemProxy, NoDesktopAnswerIsNoSettings) {
  EXPECT_FALSE(desktop({}).current());
  EXPECT_FALSE(desktop({{"mode", std::nullopt}}).current());
  // The error text is not in single quotes, so it does not parse as a mode.
  EXPECT_FALSE(desktop({{"mode", "No such schema “org.gnome.system.proxy”\n"}}).current());
}

TEST(GnomeSystemProxy, PrintedStrings) {
  EXPECT_EQ(GnomeSystemProxy::printedString("'auto'\n"), "auto");
  EXPECT_EQ(GnomeSystemProxy::printedString("''"), "");
  EXPECT_FALSE(GnomeSystemProxy::printedString("auto"));
  // A single quote character cannot serve as both the opening and the closing one.
  EXPECT_FALSE(GnomeSystemProxy::printedString("'"));
  EXPECT_FALSE(GnomeSystemProxy::printedString("'it\\'s'"));
  EXPECT_FALSE(GnomeSystemProxy::printedString(""));
}

TEST(GnomeSystemProxy, LiveReaderAnswersOrSaysNothing) {
  // Whatever this machine's desktop says, the answer is a well-formed map or none at all.
  const std::optional<ProxySettings> live = GnomeSystemProxy().current();
  if (!std::filesystem::exists("/usr/bin/gsettings")) {
    EXPECT_FALSE(live);
  }
  if (live) {
    EXPECT_TRUE(live->contains("ProxyAutoDiscoveryEnable"));
    EXPECT_TRUE(live->contains("ProxyAutoConfigEnable"));
  }
}

}  // namespace
}  // namespace ombrel
