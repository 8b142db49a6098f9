// Another process that holds a file until told to let go: open, with an flock, or with a write
// lock on its first byte (the way a running Wine server holds its lock). Only another process
// will do: a process never sees its own locks as held, nor its own descriptors as another's.
// It is this test program started afresh (posix_spawn), never a fork of this threaded process.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>

namespace ombrel::testing {

class ChildOutput;
class SpawnedChild;

class FileHolder {
 public:
  enum class Hold { open, flock, recordLock };

  // Throws when the child can't hold the file, or says nothing of it within its bound.
  explicit FileHolder(const std::filesystem::path& file, Hold hold = Hold::recordLock);
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  ~FileHolder();

  pid_t pid() const;

  // Ends the child, and with it what it held.
  void letGo();

 private:
  std::unique_ptr<ChildOutput> errors_;
  std::unique_ptr<SpawnedChild> child_;
  int release_ = -1;
};

}  // namespace ombrel::testing
