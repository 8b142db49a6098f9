/*
 * Checks how art and a kind turn into an address, how an address turns into a file name in the art
 * folder, and which size each kind gets by default. The functions are called directly, with a
 * temporary data root for the test that deals with the folder.
 */
#include "art/art_address.h"

#include <gtest/gtest.h>

#include "core/paths.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

TEST(ArtAddress, KindsOfEachSource) {
  using Art = GameItem::Art;
  for (ArtKind kind : {ArtKind::hero, ArtKind::cover, ArtKind::logo, ArtKind::header})
    EXPECT_FALSE(ArtAddress::url(Art::label(), kind));
  EXPECT_EQ(ArtAddress::url(Art::steam(620), ArtKind::cover),
            "https://cdn.akamai.steamstatic.com/steam/apps/620/library_600x900_2x.jpg");
  EXPECT_EQ(ArtAddress::url(Art::steam(620), ArtKind::hero),
            "https://cdn.akamai.steamstatic.com/steam/apps/620/library_hero.jpg");
  // The kind matters for a local file too: the same path serves as a hero but not as a logo.
  EXPECT_FALSE(ArtAddress::url(Art::file("/p/a.png"), ArtKind::logo));
  EXPECT_EQ(ArtAddress::url(Art::file("/p/a.png"), ArtKind::hero), "/p/a.png");
}

TEST(ArtAddress, DiskFilesAreNamedByDigestAndPathExtension) {
  testing::TempDataRoot root;
  const auto plain = ArtAddress::diskFile("https://h/steam/apps/1/library_600x900_2x.jpg");
  EXPECT_EQ(plain.extension(), ".jpg");
  EXPECT_EQ(plain.stem().string().size(), 64u);
  EXPECT_EQ(plain.parent_path(), Paths::art());
  const auto queried = ArtAddress::diskFile("https://h/steam/apps/1/library_600x900_2x.jpg?t=2");
  // The query is part of what the digest covers, yet it stays out of the extension.
  EXPECT_NE(plain, queried);
  EXPECT_EQ(queried.extension(), ".jpg");
  EXPECT_TRUE(ArtAddress::diskFile("https://h/steam/apps/1/header").filename().string().ends_with("."));
}

TEST(ArtAddress, DefaultSizes) {
  EXPECT_EQ(ArtAddress::defaultSize(ArtKind::cover, 2), ArtSize::frame(256, 384, true));
  EXPECT_EQ(ArtAddress::defaultSize(ArtKind::cover, 1), ArtSize::frame(128, 192, true));
  // A scale of 0 counts as 2: 128 by 192 doubled is 256 by 384.
  EXPECT_EQ(ArtAddress::defaultSize(ArtKind::cover, 0), ArtSize::frame(256, 384, true));
  for (ArtKind kind : {ArtKind::hero, ArtKind::logo, ArtKind::header})
    EXPECT_EQ(ArtAddress::defaultSize(kind, 2), ArtSize::full());
}

}  // namespace
}  // namespace ombrel
