/*
 * Starts this test program again as a child that opens or locks a file, and keeps it holding until
 * told to stop. Two pipes join them: the child reports on one whether it has the file, and waits
 * on the other for its end. The constructor returns only after a 'y', so the hold is in force from
 * then until letGo().
 */
#include "support/file_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/child_output.h"
#include "support/child_process.h"
#include "support/child_wait.h"

namespace ombrel::testing {

namespace {

constexpr const char* kFileVariable = "OMBREL_HELD_FILE";
constexpr const char* kHoldVariable = "OMBREL_HELD_HOW";
// The child's descriptors: it says 'y' or 'n' on the first and holds until the second ends.
constexpr int kReady = 3;
constexpr int kRelease = 4;
// A sanitizer build's start on a loaded machine takes seconds; this is far past that.
constexpr std::chrono::seconds kBound{60};

}  // namespace

// Runs in the child. Without a file name, or when opening or locking fails, it answers 'n'. The
// descriptor is never closed here, so the hold lasts until the process ends.
OMBREL_CHILD_PROCESS(holdFile) {
  const char* file = std::getenv(kFileVariable);
  const std::string hold = std::getenv(kHoldVariable) ? std::getenv(kHoldVariable) : "";
  int fd = file ? ::open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0600) : -1;
  bool held = fd >= 0;
  // This waits while another process has the lock, so the answer is delayed, whereas F_SETLK below
  // fails at once and gives 'n'.
  if (held && hold == "flock") held = ::flock(fd, LOCK_EX) == 0;
  if (held && hold == "recordLock") {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    held = ::fcntl(fd, F_SETLK, &lock) == 0;
  }
  const char answer = held ? 'y' : 'n';
  if (::write(kReady, &answer, 1) != 1) return 1;
  ::close(kReady);
  char ignored;
  // Returns 0 once every write end of the pipe is closed, which also happens if the parent dies.
  while (::read(kRelease, &ignored, 1) > 0) {
  }
  return 0;
}

FileHolder::FileHolder(const std::filesystem::path& file, Hold hold) {
  std::filesystem::create_directories(file.parent_path());
  int ready[2];
  int release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Close-on-exec matters here: a child that inherited the write end of its own release pipe would
  // never see that pipe end.
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> environment;
  for (char** each = environ; *each != nullptr; ++each) environment.emplace_back(*each);
  environment.push_back(std::string(kFileVariable) + "=" + file.string());
  environment.push_back(std::string(kHoldVariable) + "=" +
                        (hold == Hold::open    ? "open"
                         : hold == Hold::flock ? "flock"
                                               : "recordLock"));
  std::vector<std::string> arguments{thisProgram().string()};
  for (const std::string& argument : childArguments("holdFile")) arguments.push_back(argument);
  // Its errors go to a file of its own, shown when it fails, never to the test's own stream.
  errors_ = std::make_unique<ChildOutput>("The child holding " + file.string());
  try {
    child_ = std::make_unique<SpawnedChild>(
        Spawn{.arguments = arguments,
              .environment = environment,
              .descriptors = {{errors_->fd(), 2}, {ready[1], kReady}, {release[0], kRelease}}});
  } catch (...) {
    // The destructor doesn't run for a constructor that throws, and release_ isn't set yet, so all
    // four ends are closed by hand.
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    throw;
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  // The parent's copy of the write end is closed by now, so the pipe ends if the child dies
  // without an answer.
  const std::optional<std::string> answer = readWithin(ready[0], kBound, 'y');
  ::close(ready[0]);
  if (answer != "y") {
    // Needed before the throw, as no destructor will close release_. It also has the child
    // finished before its errors are shown.
    letGo();
    throw std::runtime_error((!answer ? "The child holding " + file.string() +
                                            " said nothing within " +
                                            std::to_string(kBound.count()) + " s."
                                      : "The child couldn't hold " + file.string() + ".") +
                             " " + errors_->shown());
  }
}

FileHolder::~FileHolder() { letGo(); }

pid_t FileHolder::pid() const { return child_ ? child_->pid() : -1; }

// May be called repeatedly: a second call, such as the destructor's, finds release_ at -1 and no
// child. The pipe is closed before the wait, or the child would sit in its read until the bound
// ran out.
void FileHolder::letGo() {
  if (release_ >= 0) ::close(release_);
  release_ = -1;
  if (!child_) return;
  // It ends once the release pipe closes; one that doesn't within the bound is killed.
  if (!child_->endsWithin(kBound)) child_->kill();
  child_.reset();
}

}  // namespace ombrel::testing
