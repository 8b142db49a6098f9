#include "support/stand_in_opener.h"

#include <signal.h>
#include <sys/wait.h>

#include <charconv>
#include <cstdlib>
#include <fstream>

namespace ombrel::testing {

namespace {

std::vector<std::string> lines(const std::filesystem::path& file) {
  std::vector<std::string> found;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) found.push_back(line);
  return found;
}

}  // namespace

StandInOpener::StandInOpener(Kind kind) {
  const std::filesystem::path script = folder_.path() / "xdg-open";
  const std::string log = (folder_.path() / "started").string();
  const std::string targets = (folder_.path() / "targets").string();
  // The target is written before the pid, so a listed pid's target is there too; exec keeps
  // the pid, so the listed one is the process that waits.
  std::string body = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + targets + "'\necho $$ >> '" + log +
                     "'\n";
  switch (kind) {
    case Kind::fails: body += "exit 3\n"; break;
    case Kind::failsLate: body += "sleep " + std::to_string(lateSeconds) + "\nexit 3\n"; break;
    case Kind::noProgram: body += "exit 4\n"; break;
    case Kind::opens: body += "exit 0\n"; break;
    case Kind::neverEnds: body += "exec sleep 100000\n"; break;
  }
  writeFile(script, body);
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  before_ = path ? path : "";
  ::setenv("PATH", (folder_.path().string() + ":" + before_).c_str(), 1);
}

StandInOpener::~StandInOpener() {
  ::setenv("PATH", before_.c_str(), 1);
  for (const pid_t pid : started())
    if (runs(pid)) ::kill(pid, SIGKILL);
}

std::vector<pid_t> StandInOpener::started() const {
  std::vector<pid_t> pids;
  for (const std::string& line : lines(folder_.path() / "started")) {
    pid_t pid = 0;
    if (std::from_chars(line.data(), line.data() + line.size(), pid).ec == std::errc() && pid > 1)
      pids.push_back(pid);
  }
  return pids;
}

std::vector<std::string> StandInOpener::targets() const {
  return lines(folder_.path() / "targets");
}

bool StandInOpener::runs(pid_t pid) {
  // A process that ended but wasn't reaped yet still answers kill(0): its state says.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string whole;
  if (!std::getline(stat, whole)) return false;
  const std::size_t close = whole.rfind(')');
  return close != std::string::npos && close + 2 < whole.size() && whole[close + 2] != 'Z';
}

}  // namespace ombrel::testing
