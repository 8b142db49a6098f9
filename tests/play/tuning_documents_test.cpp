#include "play/tuning_documents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/mac_check.h"

namespace ombrel {
namespace {

// A tuning session's memory is the computer check's figure of the same machine, whatever its
// size: the two never name different amounts.
TEST(TuningDocuments, MemoryIsRoundedAsTheComputerCheckRoundsIt) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  for (const std::uint64_t bytes :
       {std::uint64_t{0}, gib / 2 - 1, gib / 2, 16 * gib, 23 * gib + gib / 2 - 1,
        23 * gib + gib / 2, std::numeric_limits<std::uint64_t>::max() - gib / 2,
        std::numeric_limits<std::uint64_t>::max()}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(TuningSession::wholeGigabytes(bytes), MacCheckProbe::gigabytes(bytes));
  }
}

}  // namespace
}  // namespace ombrel
