// Counts in the settings window group their thousands, down to the lowest 64-bit count.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "ui/settings/settings_form_parts.h"

namespace ombrel {
namespace {

TEST(SettingsCountText, GroupsThousandsOnEitherSideOfZero) {
  struct Case {
    std::int64_t count;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {1234567, "1,234,567"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
      // No positive count matches the lowest one; negating it would overflow.
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(settings_form::countText(c.count), c.text) << c.count;
}

}  // namespace
}  // namespace ombrel
