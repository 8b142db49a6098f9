#include "support/held_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

namespace ombrel::testing {

HeldOpener::HeldOpener(int exitCode) : path_("PATH", folder_.path().string()) {
  const std::filesystem::path go = folder_.path() / "go";
  if (::mkfifo(go.c_str(), 0600) != 0) ADD_FAILURE() << "no FIFO at " << go;
  // The pid is written before the FIFO is opened, so it is there once the test's end opens.
  writeFile(folder_.path() / "xdg-open",
            "#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/asked\"\necho $$ > \"${0%/*}/pid\"\n"
            "read line < \"${0%/*}/go\"\nexit " +
                std::to_string(exitCode) + "\n");
  std::filesystem::permissions(folder_.path() / "xdg-open", std::filesystem::perms::owner_all);
}

HeldOpener::~HeldOpener() {
  if (!released_ && std::filesystem::exists(folder_.path() / "pid")) release();
}

void HeldOpener::release() {
  released_ = true;
  // Opens once the stand-in opens its end to read.
  const int fifo = ::open((folder_.path() / "go").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const pid_t pid = std::stoi(readFile(folder_.path() / "pid"));
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  EXPECT_EQ(::write(fifo, "go\n", 3), 3);
  ::close(fifo);
  ASSERT_GE(ended, 0);
  pollfd gone{.fd = ended, .events = POLLIN, .revents = 0};
  // A cap only: the stand-in ends as soon as it has read.
  EXPECT_EQ(::poll(&gone, 1, 60'000), 1);
  ::close(ended);
}

std::string HeldOpener::asked() const { return readFile(folder_.path() / "asked"); }

}  // namespace ombrel::testing
