// The main of every test program: the tests, or a child process entry when the arguments name
// one (support/child_process.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = ombrel::testing::runChildEntry(argc, argv)) return *status;
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
