// The main of every test program: the tests, or a child process entry when the arguments name
// one (support/child_process.h), with the user's folders in a scratch folder of the run's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/fresh_run.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  // Before anything else: a fresh copy of a test enters its own mount namespace alone.
  ombrel::testing::startFreshRun();
  // Then at once, so no test and no child program reaches the machine user's own folders.
  ombrel::testing::ScratchHome::enter();
  if (std::optional<int> status = ombrel::testing::runChildEntry(argc, argv)) return *status;
  ::testing::InitGoogleMock(&argc, argv);
  ombrel::testing::warnOfTestsThatWriteTheDefaultDataRoot();
  ombrel::testing::countFreshRuns();
  return RUN_ALL_TESTS();
}
