/*
 * Checks that a number of seconds is written in a locale's words, with English expected when none
 * is given.
 */
#include "base/duration_text.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(DurationText, SecondsInTheLocalesWords) {
  struct Case {
    std::int64_t seconds;
    std::optional<std::string> locale;
    const char* text;
  };
  // Zero takes the plural in English, and French has a no-break space after the number.
  const Case cases[] = {
      {1, std::nullopt, "1 second"},  {30, std::nullopt, "30 seconds"},
      {0, std::nullopt, "0 seconds"}, {1, "de", "1 Sekunde"},
      {30, "de", "30 Sekunden"},      {2, "fr", "2\u00A0secondes"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DurationText::seconds(c.seconds, c.locale), c.text) << c.locale.value_or("en");
}

}  // namespace
}  // namespace ombrel
