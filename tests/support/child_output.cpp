/*
 * The child appends to a file in a temporary folder through the descriptor, and the text is read
 * back by path, so reading doesn't disturb the child's writing position.
 */
#include "support/child_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>

namespace ombrel::testing {

namespace {

std::filesystem::path fileIn(const TempDir& folder) { return folder / "output"; }

}  // namespace

ChildOutput::ChildOutput(std::string name)
    : name_(std::move(name)),
      file_(::open(fileIn(folder_).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
  if (!file_) throw std::runtime_error("No file could be made for the output of " + name_ + ".");
}

// The body runs before the members go, so the folder and its file can still be read here.
ChildOutput::~ChildOutput() {
  if (::testing::Test::HasFailure()) show();
}

void ChildOutput::show() {
  // Empty output doesn't set the flag, so what comes later can still be shown.
  if (shownAlready_ || text().empty()) return;
  shownAlready_ = true;
  std::cerr << shown() << std::endl;
}

std::string ChildOutput::text() const { return readFile(fileIn(folder_)); }

std::string ChildOutput::shown() const {
  const std::string written = text();
  if (written.empty()) return name_ + " wrote nothing.";
  return name_ + " wrote:\n" + written;
}

std::ostream& operator<<(std::ostream& out, const ChildOutput& output) {
  return out << "\n" << output.shown();
}

}  // namespace ombrel::testing
