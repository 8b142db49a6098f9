/*
 * Checks the names read for the computer and the account, and the grouping of digits in numbers.
 * The computer's names come from files written to a temporary folder or are compared with what the
 * system calls report, and the account's are compared with its passwd entry. Tests that depend on
 * environment variables set them through ScopedEnv, so each value has to stay in scope until the
 * call that reads it.
 */
#include "platform/host_names.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

TEST(HostNames, PrettyHostNameFromMachineInfo) {
  // Quotes around a value are dropped. Inside double quotes a backslash goes only before
  // characters such as the quote and the dollar sign, so \n stays as two characters. The last
  // assignment wins, and an empty value counts as no name.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"PRETTY_HOSTNAME=Studio\n", "Studio"},
      {"PRETTY_HOSTNAME=\"Juniper's Laptop\"\n", "Juniper's Laptop"},
      {"PRETTY_HOSTNAME='Juniper “Vale”'\n", "Juniper “Vale”"},
      {R"(PRETTY_HOSTNAME="say \"hi\" \$x \n")", R"(say "hi" $x \n)"},
      {"PRETTY_HOSTNAME=Bare\\ word's\n", "Bare word's"},
      {"# comment\nCHASSIS=laptop\n  PRETTY_HOSTNAME = \"Kit\" \r\nDEPLOYMENT=x", "Kit"},
      {"PRETTY_HOSTNAME=first\nPRETTY_HOSTNAME=second", "second"},
      {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
      {"PRETTY_HOSTNAME=\n", std::nullopt},
      {"#PRETTY_HOSTNAME=hidden\nOTHER=1\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(prettyHostName(text), expected) << text;
  }
}

TEST(HostNames, ComputerNamePrefersThePrettyName) {
  TempDir dir;
  writeFile(dir / "machine-info", "PRETTY_HOSTNAME=\"Juniper’s Laptop\"\n");
  writeFile(dir / "hostname", "studio\n");
  EXPECT_EQ(LinuxHostNames(dir / "machine-info", dir / "hostname").computerName(),
            "Juniper’s Laptop");
  // Without a pretty name, the static host name.
  EXPECT_EQ(LinuxHostNames(dir / "missing", dir / "hostname").computerName(), "studio");
  // A file that exists but lacks the key has to fall through to the host name just as a missing
  // file does.
  writeFile(dir / "empty-info", "CHASSIS=desktop\n");
  EXPECT_EQ(LinuxHostNames(dir / "empty-info", dir / "hostname").computerName(), "studio");
  EXPECT_EQ(LinuxHostNames(dir / "missing", dir / "missing").computerName(), std::nullopt);
  // Nothing is left of this name once its white space is trimmed, so it counts as absent.
  writeFile(dir / "blank-hostname", "  \n");
  EXPECT_EQ(LinuxHostNames(dir / "missing", dir / "blank-hostname").computerName(), std::nullopt);
}

TEST(HostNames, HostNamesOfThisMachine) {
  char buffer[256] = {};
  // One byte less than the buffer holds is offered, so the zeroed last byte still ends the string
  // if the name is cut short.
  ASSERT_EQ(gethostname(buffer, sizeof buffer - 1), 0);
  std::string host = buffer;
  LinuxHostNames names;
  EXPECT_EQ(names.hostName(), host);
  // Only the first label is kept: a host called studio.lan gives studio.local, and one without a
  // dot is used whole.
  EXPECT_EQ(names.localHostName(), host.substr(0, host.find('.')) + ".local");
}

TEST(HostNames, UserNamesOfThisAccount) {
  passwd* entry = getpwuid(getuid());
  if (entry == nullptr) GTEST_SKIP() << "this account has no passwd entry";
  LinuxHostNames names;
  EXPECT_EQ(names.userName(), std::string(entry->pw_name));
  std::string gecos = entry->pw_gecos ? entry->pw_gecos : "";
  // The full name is the part of the gecos field before the first comma: "Full Name,Room 1" gives
  // "Full Name". An empty part is expected as no name at all.
  std::string first = gecos.substr(0, gecos.find(','));
  if (first.empty()) {
    EXPECT_EQ(names.fullName(), std::nullopt);
  } else {
    EXPECT_EQ(names.fullName(), first);
  }
}

TEST(HostNames, HomeFolderFromTheEnvironmentWhenAbsolute) {
  LinuxHostNames names;
  {
    // The object was made before HOME changed, so the variable has to be read on each call.
    ScopedEnv home("HOME", "/tmp/somebody");
    EXPECT_EQ(names.homeFolder(), "/tmp/somebody");
  }
  passwd* entry = getpwuid(getuid());
  if (entry == nullptr) GTEST_SKIP() << "this account has no passwd entry";
  ScopedEnv relative("HOME", "relative/home");
  EXPECT_EQ(names.homeFolder(), entry->pw_dir);
}

TEST(NumberFormat, GroupsDigits) {
  // Group sizes count from the right, and the last flag tells whether the final size repeats. With
  // {3, 2} 1234567 splits off 567, then 34, and leaves 12; with {3} and no repeat only 567 is
  // split off.
  NumberFormat english{".", ",", {3}, true};
  NumberFormat indian{".", ",", {3, 2}, true};
  NumberFormat once{".", ",", {3}, false};
  NumberFormat french{",", "\u202F", {3}, true};
  NumberFormat none;
  const std::vector<std::tuple<NumberFormat, std::uint64_t, std::string>> cases = {
      {english, 0, "0"},
      {english, 999, "999"},
      {english, 1000, "1,000"},
      {english, 1234567, "1,234,567"},
      {english, 18446744073709551615u, "18,446,744,073,709,551,615"},
      {indian, 1234567, "12,34,567"},
      {once, 1234567, "1234,567"},
      {french, 1234567, "1\u202F234\u202F567"},
      {none, 1234567, "1234567"},
  };
  for (const auto& [format, value, expected] : cases) {
    EXPECT_EQ(format.format(value), expected) << value;
  }
}

TEST(NumberFormat, UserFormatFollowsTheEnvironment) {
  // LC_ALL overrides these two, and clearing them leaves the result to it alone.
  ScopedEnv numeric("LC_NUMERIC", std::nullopt);
  ScopedEnv lang("LANG", std::nullopt);
  {
    ScopedEnv all("LC_ALL", "C");
    NumberFormat c = NumberFormat::user();
    EXPECT_EQ(c.decimalSeparator, ".");
    EXPECT_EQ(c.format(1234567), "1234567");
  }
  {
    // A locale that is not installed reads as the C locale rather than failing.
    ScopedEnv all("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(NumberFormat::user().format(1234567), "1234567");
  }
}

}  // namespace
}  // namespace ombrel
