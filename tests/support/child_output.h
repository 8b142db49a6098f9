// Where a child a test starts writes its standard output and error: a file of the test's, never
// the test's own streams. ctest waits for those to close, so a child that kept them and outlived
// a test program that ended early would hold the run open until the time limit, reported as a
// "Timeout" in place of the failure.
//
//   testing::ChildOutput errors("the writer child");
//   Process child = Process::start({..., .standardError = errors.fd(),
//                                   .lifetime = ChildLifetime::endsWithApp});
//   ASSERT_TRUE(...) << errors;
#pragma once

#include <ostream>
#include <string>

#include "platform/file_handle.h"
#include "support/test_support.h"

namespace ombrel::testing {

class ChildOutput {
 public:
  // Throws std::runtime_error when no file can be made.
  explicit ChildOutput(std::string name);
  // When the test has failed by then, what the child wrote goes to the test's own standard
  // error under its name, for the failure's report.
  ~ChildOutput();
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  // The descriptor to hand the child; it writes at the end of what was written before.
  int fd() const { return file_.fd(); }
  // What was written so far.
  std::string text() const;
  // For a failure's message: "<name> wrote:\n<text>", or that it wrote nothing.
  std::string shown() const;
  // Writes shown() to the test's own standard error now when the child wrote anything, and not
  // again when the output goes.
  void show();

 private:
  std::string name_;
  bool shownAlready_ = false;
  TempDir folder_;
  FileHandle file_;
};

std::ostream& operator<<(std::ostream& out, const ChildOutput& output);

}  // namespace ombrel::testing
