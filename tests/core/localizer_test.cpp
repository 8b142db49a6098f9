#include "core/localizer.h"

#include <gtest/gtest.h>

#include "support/string_table.h"

namespace ombrel::testing {
namespace {

TEST(Localized, PutsValuesInTheirPlaces) {
  struct Case {
    const char* pattern;
    std::vector<std::string> values;
    const char* text;
  };
  const Case cases[] = {
      {"%@ closed. %@ quits in %@.",
       {"Portal 2", "Steam", "30 seconds"},
       "Portal 2 closed. Steam quits in 30 seconds."},
      {"%2$@ quits in %3$@: %1$@ closed.",
       {"Portal 2", "Steam", "30 seconds"},
       "Steam quits in 30 seconds: Portal 2 closed."},
      // A numbered place may stand twice.
      {"%1$@ quits it, because %2$@ can’t tell. %2$@ waits.",
       {"A", "B"},
       "A quits it, because B can’t tell. B waits."},
      // Places without a value, and percent signs of no place, stay as they are.
      {"%@ and %@", {"one"}, "one and %@"},
      {"%3$@ of %1$@", {"a"}, "%3$@ of a"},
      {"50% of %@, %0$@, %9999999999999999999999$@",
       {"x"},
       "50% of x, %0$@, %9999999999999999999999$@"},
      {"100%", {"x"}, "100%"},
      // A value is never read as a place.
      {"%@ then %@", {"%@", "b"}, "%@ then b"},
      {"%@ then %1$@", {"%1$@"}, "%1$@ then %1$@"},
  };
  for (const Case& c : cases) EXPECT_EQ(localized(c.pattern, {}, c.values), c.text) << c.pattern;
}

TEST(Localized, LooksTheKeyUpBeforeFillingIt) {
  const auto german = speak({"de"}, {{"Quitting %@", "%@ wird beendet"}});
  EXPECT_EQ(localized("Quitting %@", {}, {"Steam"}), "Steam wird beendet");
  EXPECT_EQ(localized("Cancel"), "Cancel");
}

}  // namespace
}  // namespace ombrel::testing
