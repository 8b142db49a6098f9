/*
 * Checks how opaque a veil over a picture must be, worked out from the pixels in a band of rows
 * and never below a minimum of 0.6. High contrast adds a fixed amount on top. Results are kept in
 * a memo that outlives a single test, so the tests that count its entries clear it first.
 */
#include "ui/library/art_ground.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ombrel {
namespace {

template <class Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

using namespace ArtGroundVeil;

// A picture of one colour, or of one colour above `split` rows and another below.
struct Picture {
  // Rows with y below split get top, the rest bottom, so a split of 0 fills the picture with
  // bottom. Just three of the four bytes per pixel are written; the fourth stays zero from resize.
  Picture(int width, int height, std::uint8_t top, std::uint8_t bottom, int split) {
    bytes.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) bytes[(y * width + x) * 4 + c] = y < split ? top : bottom;
    pixels = std::make_shared<Pixels>(Pixels{bytes, width, height});
  }
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<const Pixels> pixels;
};

struct PixelCase {
  const char* name;
  int grey;
  double veil;
  double withHighContrast;
};

class PixelVeils : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelVeils, DarkenEnoughForTertiaryText) {
  clearMemo();
  const auto& c = GetParam();
  // The split is 0, so the whole picture is one grey.
  Picture picture(2, 2, static_cast<std::uint8_t>(c.grey), static_cast<std::uint8_t>(c.grey), 0);
  EXPECT_DOUBLE_EQ(opacity(picture.pixels, false), c.veil);
  EXPECT_DOUBLE_EQ(opacity(picture.pixels, true), c.withHighContrast);
  // Both contrast modes share one entry.
  EXPECT_EQ(memoSize(), 1u);
}

// The second value is the first plus 0.08, as in 0.6 and 0.68. Grey 64 would need about 0.48 by
// itself, so the minimum decides.
INSTANTIATE_TEST_SUITE_P(
    Greys, PixelVeils,
    ::testing::Values(PixelCase{"white", 255, 0.8865966796875, 0.9665966796875},
                      PixelCase{"midGrey", 128, 0.76373291015625, 0.84373291015625},
                      PixelCase{"darkGreyStaysAtTheMinimum", 64, 0.6, 0.68},
                      PixelCase{"black", 0, 0.6, 0.68}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ArtGroundVeil, PixelsNeedTheirOwnVeil) {
  EXPECT_NEAR(requiredVeil(64, 64, 64), 0.47979736328125, 1e-12);
  EXPECT_EQ(requiredVeil(0, 0, 0), 0);
  EXPECT_NEAR(threshold, 0.019777401966372773, 1e-15);
}

TEST(ArtGroundVeil, OnlyTheBandsRowsCount) {
  // Both row numbers are inclusive. Ten rows from 0.5 to 1 give rows 5 to 9, and a single row
  // still gives row 0 and not an empty range.
  EXPECT_EQ(rows(1, {0.5, 1}), std::pair(0, 0));
  EXPECT_EQ(rows(10, {0.5, 1}), std::pair(5, 9));
  EXPECT_EQ(rows(10, {0, 1}), std::pair(0, 9));
  // White on top, black below: the lower half needs nothing, the whole picture does.
  Picture picture(4, 10, 255, 0, 5);
  // Rows 5 to 9 are black and get the minimum. With the whole height the white rows count too, and
  // the brightest pixel sets the veil.
  EXPECT_DOUBLE_EQ(requiredVeil(*picture.pixels, {0.5, 1}), 0.6);
  EXPECT_DOUBLE_EQ(requiredVeil(*picture.pixels, {0, 1}), 0.8865966796875);
}

TEST(ArtGroundVeil, AnEmptyPictureGivesTheMinimum) {
  EXPECT_DOUBLE_EQ(requiredVeil(Pixels{{}, 0, 5}, {}), 0.6);
  // The size claims 25 pixels but there are no bytes, so the size alone must not lead to a read.
  EXPECT_DOUBLE_EQ(requiredVeil(Pixels{{}, 5, 5}, {}), 0.6);
}

TEST(ArtGroundVeil, TheMemoKeepsPicturesAndBandsApartAndEmptiesWhenFull) {
  clearMemo();
  Picture first(1, 1, 255, 255, 0);
  // Same bytes in another object: the memo tells pictures apart by object, not by content.
  Picture twin(1, 1, 255, 255, 0);
  opacity(first.pixels, false, {0.5, 1});
  opacity(first.pixels, false, {0, 1});
  opacity(twin.pixels, false, {0.5, 1});
  EXPECT_EQ(memoSize(), 3u);

  clearMemo();
  std::vector<Picture> many;
  for (int at = 0; at < 66; ++at) many.emplace_back(1, 1, 0, 0, 0);
  for (int at = 0; at < 65; ++at) opacity(many[at].pixels, false);
  EXPECT_EQ(memoSize(), 65u);
  // The memo is full at 65 entries, so the 66th picture empties it first and is then the single
  // entry.
  opacity(many[65].pixels, false);
  EXPECT_EQ(memoSize(), 1u);
  clearMemo();
}

}  // namespace
}  // namespace ombrel
