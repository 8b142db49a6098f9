#include "base/json_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"

namespace ombrel {
namespace {

using nlohmann::json;

TEST(JSONReadTest, MemberIsNullWhenMissingOrNoObject) {
  json object = {{"a", 1}};
  EXPECT_EQ(JSONRead::member(object, "a"), json(1));
  EXPECT_TRUE(JSONRead::member(object, "b").is_null());
  EXPECT_TRUE(JSONRead::member(json::array({1}), "a").is_null());
  EXPECT_TRUE(JSONRead::member(json("a"), "a").is_null());
}

TEST(JSONReadTest, IntegerTakesOnlyWholeNumbersThatFit) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(JSONRead::integer(json(42)), 42);
  EXPECT_EQ(JSONRead::integer(json(-7)), -7);
  EXPECT_EQ(JSONRead::integer(json(kMin)), kMin);
  EXPECT_EQ(JSONRead::integer(json(static_cast<std::uint64_t>(kMax))), kMax);
  // The parser keeps numbers past the signed range as unsigned ones.
  EXPECT_EQ(JSONRead::integer(json::parse("9223372036854775808")), std::nullopt);
  EXPECT_EQ(JSONRead::integer(json::parse("18446744073709551615")), std::nullopt);
  for (const json& other : {json(1.0), json(1.5), json("1"), json(true), json(), json::array()}) {
    EXPECT_EQ(JSONRead::integer(other), std::nullopt) << other.dump();
  }
}

TEST(JSONReadTest, FlagAndTextCheckTheKind) {
  EXPECT_EQ(JSONRead::flag(json(true)), true);
  EXPECT_EQ(JSONRead::flag(json(false)), false);
  EXPECT_EQ(JSONRead::flag(json(1)), std::nullopt);
  EXPECT_EQ(JSONRead::flag(json("true")), std::nullopt);
  EXPECT_EQ(JSONRead::flag(json()), std::nullopt);
  EXPECT_EQ(JSONRead::text(json("")), "");
  EXPECT_EQ(JSONRead::text(json("a")), "a");
  EXPECT_EQ(JSONRead::text(json(1)), std::nullopt);
  EXPECT_EQ(JSONRead::text(json()), std::nullopt);
}

TEST(JSONReadTest, TextsNeedEveryElementToBeAText) {
  EXPECT_EQ(JSONRead::texts(json::array()), std::vector<std::string>());
  EXPECT_EQ(JSONRead::texts(json::array({"a", "b"})), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(JSONRead::texts(json::array({"a", 1})), std::nullopt);
  EXPECT_EQ(JSONRead::texts(json::array({"a", nullptr})), std::nullopt);
  EXPECT_EQ(JSONRead::texts(json("a")), std::nullopt);
  EXPECT_EQ(JSONRead::texts(json::object()), std::nullopt);
}

TEST(JSONReadTest, RequireObjectNamesWhatItRead) {
  EXPECT_NO_THROW(JSONRead::requireObject(json::object(), "A record"));
  for (const json& other : {json(), json::array(), json("{}")}) {
    try {
      JSONRead::requireObject(other, "A record");
      ADD_FAILURE() << other.dump();
    } catch (const DecodingError& error) {
      EXPECT_STREQ(error.what(), "A record must be a JSON object.");
    }
  }
}

}  // namespace
}  // namespace ombrel
