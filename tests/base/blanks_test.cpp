/*
 * Checks trimmedOf with a table of texts and blank sets. The set is read as single characters, and
 * whatever lies between the first and last character outside it is kept, inner blanks included.
 */
#include "base/blanks.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ombrel {
namespace {

TEST(TrimmedOf, CutsOnlyTheGivenCharactersAtBothEnds) {
  struct Case {
    std::string_view text;
    std::string_view blanks;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"  key = value\t", " \t", "key = value"},
      {"\tinner  gap\t", " \t", "inner  gap"},
      {"line\r\n", " \t", "line\r\n"},
      {"   ", " \t", ""},
      {"", " \t", ""},
      {"x", " \t", "x"},
      {"\"C:\\Games\\\" ", "\" ", "C:\\Games\\"},
      {"/a/b\\", "\\/ ", "a/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimmedOf(c.text, c.blanks), c.trimmed) << c.text;
  }
  // Without a second argument, both spaces and tabs are cut.
  EXPECT_EQ(trimmedOf(" \tdefault blanks\t "), "default blanks");
}

}  // namespace
}  // namespace ombrel
