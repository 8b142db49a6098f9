#include "base/enum_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/issue_code.h"
#include "base/log.h"

namespace ombrel {
namespace sample {
enum class Shade { light, dark, sepia };
}  // namespace sample

template <>
struct EnumText<sample::Shade> {
  static constexpr std::array cases{std::pair{sample::Shade::light, "light"},
                                    std::pair{sample::Shade::dark, "dark-mode"},
                                    std::pair{sample::Shade::sepia, "Sepia"}};
};

namespace {

using sample::Shade;

TEST(EnumTextTest, RawTextsComeFromTheTableBothWays) {
  EXPECT_EQ(rawValue(Shade::dark), "dark-mode");
  EXPECT_EQ(enumFromRaw<Shade>("dark-mode"), Shade::dark);
  EXPECT_EQ(enumFromRaw<Shade>("Sepia"), Shade::sepia);
  // Exact match only: neither the case name nor another letter case.
  EXPECT_EQ(enumFromRaw<Shade>("dark"), std::nullopt);
  EXPECT_EQ(enumFromRaw<Shade>("sepia"), std::nullopt);
  EXPECT_EQ(enumFromRaw<Shade>(""), std::nullopt);
  EXPECT_EQ(rawValue(static_cast<Shade>(7)), "");
  static_assert(rawValue(Shade::light) == "light");
  static_assert(enumFromRaw<Shade>("Sepia") == Shade::sepia);
}

TEST(EnumTextTest, AllCasesKeepsTheTableOrderInOneArray) {
  EXPECT_EQ(allCases<Shade>(), (std::array{Shade::light, Shade::dark, Shade::sepia}));
  // One array for the program, so iterators of two calls belong together.
  EXPECT_EQ(&allCases<Shade>(), &allCases<Shade>());
}

// Every table of this folder names each case once, with a distinct text that reads back.
template <class E>
void expectRoundTrips() {
  std::set<std::string_view> texts;
  for (E value : allCases<E>()) {
    const std::string_view text = rawValue(value);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(texts.insert(text).second) << text;
    EXPECT_EQ(enumFromRaw<E>(text), value) << text;
  }
}

TEST(EnumTextTest, TablesOfTheBaseRoundTrip) {
  expectRoundTrips<IssueCode>();
  expectRoundTrips<Log::Level>();
  EXPECT_EQ(issue_code::allCases().size(), static_cast<std::size_t>(IssueCode::unexpected) + 1);
}

}  // namespace
}  // namespace ombrel
