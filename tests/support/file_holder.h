// Another process that holds a file until told to let go: open, with an flock, or with a write
// lock on its first byte (the way a running Wine server holds its lock). Only another process
// will do: a process never sees its own locks as held, nor its own descriptors as another's.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace ombrel::testing {

class FileHolder {
 public:
  enum class Hold { open, flock, recordLock };

  // Throws when the child can't hold the file.
  explicit FileHolder(const std::filesystem::path& file, Hold hold = Hold::recordLock) {
    std::filesystem::create_directories(file.parent_path());
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      // Every other descriptor goes, among them the release ends of holders made before this
      // one: a child that kept one would keep that holder's child waiting for ever.
      const unsigned low = unsigned(std::min(ready[1], release[0]));
      const unsigned high = unsigned(std::max(ready[1], release[0]));
      if (low > 3) ::close_range(3, low - 1, 0);
      if (high > low + 1) ::close_range(low + 1, high - 1, 0);
      ::close_range(high + 1, ~0U, 0);
      int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
      bool held = fd >= 0;
      if (held && hold == Hold::flock) held = ::flock(fd, LOCK_EX) == 0;
      if (held && hold == Hold::recordLock) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        held = ::fcntl(fd, F_SETLK, &lock) == 0;
      }
      char answer = held ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      char ignored;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 'n';
    ssize_t count = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    if (count != 1 || answer != 'y') {
      letGo();
      throw std::runtime_error("the child couldn't hold the file");
    }
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  ~FileHolder() { letGo(); }

  pid_t pid() const { return pid_; }

  // Ends the child, and with it what it held.
  void letGo() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

}  // namespace ombrel::testing
