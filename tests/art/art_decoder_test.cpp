/*
 * Feeds the art decoder with pictures made in memory: ordinary ones from Qt's writer, and PNGs put
 * together chunk by chunk so that the header can declare a size the data doesn't hold. Good
 * pictures must come out at the size asked for, with the native size beside it. Refused ones must
 * give nothing and add one event to the log.
 */
#include "art/art_decoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <fstream>

#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

std::vector<std::uint8_t> encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(image);
  return {bytes.begin(), bytes.end()};
}

QImage gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 90));
  return image;
}

// PNG stores its numbers high byte first, so 600 becomes 0, 0, 2, 88.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The CRC-32 that PNG uses, worked out bit by bit. The subtraction gives all ones when the low bit
// is set and zero otherwise, which mixes the polynomial in without a branch. With a wrong checksum
// a decoder could refuse a file for that reason and not for the one under test.
std::uint32_t crc32Of(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

// The length counts the data alone, while the checksum covers type and data, so those two are
// joined first. The type must have at least four characters.
void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  putBigEndian(png, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  putBigEndian(png, crc32Of(body));
}

// A PNG that declares the size and holds a deflated stream of zero rows for all of it: a few
// kilobytes that would inflate to gigabytes.
std::vector<std::uint8_t> declaredPNG(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  putBigEndian(header, width);
  putBigEndian(header, height);
  // Eight bits a channel and colour type 2, plain RGB, which is why a row below takes three bytes
  // a pixel and one filter byte.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(png, "IHDR", header);
  // The row count is separate from the declared height, so the data can fall short of the header.
  // For 20,000 by 20,000 a row is 60,001 bytes and the whole about 1.2 GB, which is held in memory
  // here before it is packed.
  const QByteArray raw(static_cast<qsizetype>(width * 3 + 1) * rows, '\0');
  // qCompress puts the length in front of a zlib stream.
  const QByteArray packed = qCompress(raw, 9).mid(4);
  chunk(png, "IDAT", {packed.begin(), packed.end()});
  chunk(png, "IEND", {});
  return png;
}

TEST(ArtDecoder, DecodesAtTheAskedSize) {
  const auto jpeg = encoded(gradient(4000, 3000), "jpeg");
  struct Case {
    ArtSize size;
    QSize decoded;
  };
  // To cover 400 by 400 the longer side becomes 534, and the other follows as 534 * 3 / 4 = 400.5,
  // rounded up to 401.
  for (const Case& c : {Case{ArtSize::frame(400, 300, false), QSize(400, 300)},
                        Case{ArtSize::frame(400, 400, true), QSize(534, 401)},
                        Case{ArtSize::full(), QSize(4000, 3000)}}) {
    const auto picture = ArtDecoder::picture(jpeg, c.size);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.size(), c.decoded);
    EXPECT_EQ(picture->nativeWidth, 4000);
    EXPECT_EQ(picture->nativeHeight, 3000);
  }
}

TEST(ArtDecoder, HostilePicturesGiveNothingAndOneLogLineEach) {
  const auto png = encoded(gradient(64, 96), "png");
  const auto jpeg = encoded(gradient(600, 900), "jpeg");
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases{
      {"truncated jpeg", {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)}},
      {"truncated png", {png.begin(), png.begin() + 60}},
      {"declared 60000 square", declaredPNG(60'000, 60'000, 1)},
      {"png bomb", declaredPNG(20'000, 20'000, 20'000)},
      // Few pixels, well under both pixel caps, but one side past the side cap on its own.
      {"one side past the cap", declaredPNG(ArtDecoder::maxSide + 1, 4, 4)},
      {"html named as a picture", {'<', 'h', 't', 'm', 'l', '>', '<', '/', 'h', 't', 'm', 'l', '>'}},
      {"svg", {'<', 's', 'v', 'g', ' ', 'x', 'm', 'l', 'n', 's', '=', '"', 'h', 't', 't', 'p', ':', '/',
               '/', 'w', 'w', 'w', '.', 'w', '3', '.', 'o', 'r', 'g', '/', '2', '0', '0', '0', '/',
               's', 'v', 'g', '"', '/', '>'}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    // Earlier cases have left events of their own, so the count is taken afresh each time. The
    // isImage check comes after the second count and can't affect it.
    const auto before = testing::loggedEvents("art", "art.decode-refused").size();
    EXPECT_FALSE(ArtDecoder::picture(c.bytes, ArtSize::frame(256, 384, true), c.name)) << c.name;
    EXPECT_EQ(testing::loggedEvents("art", "art.decode-refused").size(), before + 1) << c.name;
    EXPECT_FALSE(ArtDecoder::isImage(c.bytes)) << c.name;
  }
}

TEST(ArtDecoder, ASideOfExactlyTheCapIsRead) {
  // All four declared rows are present, so only one pixel of width separates this from the refused
  // picture.
  const auto png = declaredPNG(ArtDecoder::maxSide, 4, 4);
  const auto picture = ArtDecoder::picture(png, ArtSize::full());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->nativeWidth, ArtDecoder::maxSide);
}

TEST(ArtDecoder, TheContentDecidesTheFormatNotTheName) {
  testing::TempDir folder;
  const auto png = encoded(gradient(60, 90), "png");
  const auto file = folder / "cover.jpg";
  // The stream is a temporary that closes at the end of this statement, so the bytes are written
  // out before the decoder opens the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
  const auto picture = ArtDecoder::picture(file, ArtSize::full());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->image.size(), QSize(60, 90));
  EXPECT_TRUE(ArtDecoder::isImage(png));
  // A link is not followed.
  std::filesystem::create_symlink(file, folder / "link.jpg");
  // The link leads to the file that was just decoded, so only the link itself can be the reason
  // for a refusal.
  EXPECT_FALSE(ArtDecoder::picture(folder / "link.jpg", ArtSize::full()));
}

}  // namespace
}  // namespace ombrel
