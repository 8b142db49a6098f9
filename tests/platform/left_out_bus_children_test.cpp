// Every program the app starts while a bus is left out is handed an address for it that fails
// at once, and the rest of its environment as it was built for it, whatever environment it is
// started with: the program runner's own, one built from the app's (a game's bottle) or one
// lacking the address, the desktop's opener, and the session variables every Windows program
// gets. Each bus is left out in a program of its own, as leaving out is for
// good; the other bus keeps the app's address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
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

// `expected` with the left-out bus's address the dead one: what a program started with it must
// see, whole.
Variables withDeadAddress(Variables expected, const std::string& variable) {
  expected[variable] = LeftOutBuses::deadAddress;
  return expected;
}

// Whether the child saw exactly what it should; where not, standard error says what differs.
bool sawExactly(const Variables& seen, const Variables& expected, const std::string& runner) {
  if (seen == expected) return true;
  std::ostringstream differences;
  for (const auto& [name, value] : expected) {
    const std::optional<std::string> got = lookUp(seen, name);
    if (!got) differences << "  " << name << " missing (expected \"" << value << "\")\n";
    else if (*got != value)
      differences << "  " << name << "=\"" << *got << "\" (expected \"" << value << "\")\n";
  }
  for (const auto& [name, value] : seen)
    if (!expected.contains(name)) differences << "  " << name << "=\"" << value << "\" not given\n";
  std::cerr << runner << ": the child's environment differs from the one built for it\n"
            << differences.str();
  return false;
}

// 0 when every child saw the environment it was given, or the app's own, whole but for the
// dead address for `bus`; the other bus keeps the address it was given.
int childrenSeeTheDeadAddress(DBusConnection::Bus bus) {
  const bool session = bus == DBusConnection::Bus::session;
  const std::string variable = session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS";
  const std::string other = session ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
  testing::TempDir folder;
  const std::string address = "unix:path=" + (folder / "bus").string();
  const std::string otherAddress = "unix:path=" + (folder / "other-bus").string();
  ::setenv(variable.c_str(), address.c_str(), 1);
  ::setenv(other.c_str(), otherAddress.c_str(), 1);
  // The app's alone: no environment built for a program holds it.
  ::setenv("OMBREL_TEST_APP_ONLY", "1", 1);
  DBusConnection::leaveOut(bus, address, "the test leaves it out");

  struct Runner {
    const char* name;
    std::optional<Variables> environment;
    ChildLifetime lifetime;
  };
  const Variables own = ownEnvironment();
  // As a game's is built: from the app's, with a bottle of its own, a PATH of its own, and
  // without what is the app's alone.
  Variables built = own;
  built["WINEPREFIX"] = (folder / "bottle").string();
  built["PATH"] = "/opt/engine/bin:/usr/bin:/bin";
  built.erase("OMBREL_TEST_APP_ONLY");
  const std::vector<Runner> runners{
      {"the app's own", std::nullopt, ChildLifetime::independent},
      {"the app's own, ending with the app", std::nullopt, ChildLifetime::endsWithApp},
      {"one built", built, ChildLifetime::independent},
      {"one built, ending with the app", built, ChildLifetime::endsWithApp},
      // Without the variable a client would find the bus at its default place.
      {"one without the variable", Variables{{"PATH", "/usr/bin:/bin"}},
       ChildLifetime::independent},
  };
  for (std::size_t i = 0; i < runners.size(); ++i) {
    const std::optional<Variables> seen =
        environmentOf({.environment = runners[i].environment, .lifetime = runners[i].lifetime});
    const int code = static_cast<int>(i);
    if (!seen) return 20 + code;
    if (!sawExactly(*seen, withDeadAddress(runners[i].environment.value_or(own), variable),
                    runners[i].name))
      return 10 + code;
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
  Variables forGame = handed;
  forGame["WINEPREFIX"] = (folder / "bottle").string();
  const std::optional<Variables> game = environmentOf({.environment = forGame});
  if (!game) return 52;
  if (!sawExactly(*game, forGame, "a game's")) return 53;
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
      << "10-14: a program the runner started saw other than the environment built for it with "
         "the dead address (the runner's case: own environment, own ending with the app, one "
         "built, one built ending with the app, one without the variable); 41: the opener got "
         "the bus's address; 50-51: the session's variables name it; 53: a game saw other than "
         "its environment";
}

INSTANTIATE_TEST_SUITE_P(Buses, LeftOutBusChildren,
                         ::testing::Values(LeftOutCase{"Session", "leftOutSessionBusChildren"},
                                           LeftOutCase{"System", "leftOutSystemBusChildren"}),
                         [](const ::testing::TestParamInfo<LeftOutCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace ombrel
