// Every program the app starts while a bus is left out is handed an address for it that fails
// at once, whatever environment it is started with: the program runner's own, one built that
// copies the app's address or lacks it, the desktop's opener, and the session variables every
// Windows program gets. Each bus is left out in a program of its own, as leaving out is for
// good; the other bus keeps the app's address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbus.h"
#include "platform/desktop_opener.h"
#include "platform/desktop_session.h"
#include "platform/file_handle.h"
#include "platform/left_out_buses.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/process_end.h"
#include "support/test_support.h"

extern char** environ;

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Variables = std::map<std::string, std::string>;
using namespace std::chrono_literals;

Variables parsed(const std::string& printed) {
  Variables variables;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos)
      variables.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return variables;
}

std::optional<std::string> lookUp(const Variables& variables, const std::string& name) {
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

// The environment /usr/bin/env is started with, as it prints it; none when it can't run.
std::optional<Variables> environmentOf(Process::Options options) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  FileHandle reading(ends[0]);
  FileHandle writing(ends[1]);
  options.executable = "/usr/bin/env";
  options.standardOutput = writing.fd();
  std::optional<Process> child;
  try {
    child.emplace(Process::start(options));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  writing.reset();
  std::string printed;
  char buffer[4096];
  for (ssize_t got; (got = ::read(reading.fd(), buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    printed.append(buffer, static_cast<std::size_t>(got));
  }
  if (child->wait() != ExitStatus::exited(0)) return std::nullopt;
  return parsed(printed);
}

Variables ownEnvironment() {
  std::ostringstream printed;
  for (char** entry = environ; *entry != nullptr; ++entry) printed << *entry << '\n';
  return parsed(printed.str());
}

// 0 when every child saw the dead address for `bus` and the app's own for the other bus.
int childrenSeeTheDeadAddress(DBusConnection::Bus bus) {
  const bool session = bus == DBusConnection::Bus::session;
  const std::string variable = session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS";
  const std::string other = session ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
  testing::TempDir folder;
  const std::string address = "unix:path=" + (folder / "bus").string();
  const std::string otherAddress = "unix:path=" + (folder / "other-bus").string();
  ::setenv(variable.c_str(), address.c_str(), 1);
  ::setenv(other.c_str(), otherAddress.c_str(), 1);
  DBusConnection::leaveOut(bus, address, "the test leaves it out");

  struct Runner {
    std::optional<Variables> environment;
    ChildLifetime lifetime;
    // Whether the environment names the other bus, which is kept as given.
    bool namesOther;
  };
  const Variables copied = ownEnvironment();
  const std::vector<Runner> runners{
      {std::nullopt, ChildLifetime::independent, true},
      {std::nullopt, ChildLifetime::endsWithApp, true},
      {copied, ChildLifetime::independent, true},
      {copied, ChildLifetime::endsWithApp, true},
      // Without the variable a client would find the bus at its default place.
      {Variables{{"PATH", "/usr/bin:/bin"}}, ChildLifetime::independent, false},
  };
  for (std::size_t i = 0; i < runners.size(); ++i) {
    const std::optional<Variables> seen =
        environmentOf({.environment = runners[i].environment, .lifetime = runners[i].lifetime});
    const int code = static_cast<int>(i);
    if (!seen) return 20 + code;
    if (lookUp(*seen, variable) != LeftOutBuses::deadAddress) return 10 + code;
    if (runners[i].namesOther && lookUp(*seen, other) != otherAddress) return 30 + code;
  }

  // The desktop's opener: a stand-in that notes what it was handed.
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  testing::writeFile(bin / "xdg-open", "#!/bin/sh\n/usr/bin/env > \"${0%/*}/environment\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  {
    const testing::ScopedEnv path("PATH", bin.string());
    if (DesktopOpener::open("https://example.com/", 30s).kind !=
        DesktopOpener::Answer::Kind::opened)
      return 40;
  }
  const Variables opener = parsed(testing::readFile(bin / "environment"));
  if (lookUp(opener, variable) != LeftOutBuses::deadAddress) return 41;
  if (lookUp(opener, other) != otherAddress) return 42;

  // The session's variables, which the bottle environment hands every game and Wine.
  const DesktopSession::Variables handed = DesktopSession::variables();
  if (lookUp(handed, variable) != LeftOutBuses::deadAddress) return 50;
  if (session && lookUp(handed, other).has_value()) return 51;
  if (!session && lookUp(handed, other) != otherAddress) return 51;
  const std::optional<Variables> game = environmentOf({.environment = handed});
  if (!game || lookUp(*game, variable) != LeftOutBuses::deadAddress) return 52;
  return 0;
}

OMBREL_CHILD_PROCESS(leftOutSessionBusChildren) {
  return childrenSeeTheDeadAddress(DBusConnection::Bus::session);
}

OMBREL_CHILD_PROCESS(leftOutSystemBusChildren) {
  return childrenSeeTheDeadAddress(DBusConnection::Bus::system);
}

struct LeftOutCase {
  const char* name;
  const char* child;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

class LeftOutBusChildren : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(LeftOutBusChildren, AreHandedAnAddressThatFailsAtOnce) {
  const std::optional<ExitStatus> status =
      testing::childEndsWithin(GetParam().child, std::chrono::seconds(60));
  ASSERT_TRUE(status) << "the child kept running";
  EXPECT_EQ(*status, ExitStatus::exited(0))
      << "10-14: a program the runner started got the bus's address (the runner's case: own "
         "environment, own ending with the app, a copy, a copy ending with the app, one without "
         "the variable); 30-34: the other bus's address was changed; 41: the opener got it; "
         "50-52: the session's variables name it";
}

INSTANTIATE_TEST_SUITE_P(Buses, LeftOutBusChildren,
                         ::testing::Values(LeftOutCase{"Session", "leftOutSessionBusChildren"},
                                           LeftOutCase{"System", "leftOutSystemBusChildren"}),
                         [](const ::testing::TestParamInfo<LeftOutCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace ombrel
