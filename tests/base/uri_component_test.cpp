/*
 * Checks percent-encoding byte by byte: é, two bytes in UTF-8, gives two upper-case escapes, and a
 * literal % gives %25.
 */
#include "base/uri_component.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(URIComponent, KeepsUnreservedAndEscapesEveryOtherByte) {
  EXPECT_EQ(uriComponent("a b:c"), "a%20b%3Ac");
  EXPECT_EQ(uriComponent("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(uriComponent("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(uriComponent("/?#&=%+"), "%2F%3F%23%26%3D%25%2B");
  EXPECT_EQ(uriComponent(""), "");
}

}  // namespace
}  // namespace ombrel
