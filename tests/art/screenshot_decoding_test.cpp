/*
 * Checks that screenshots decode to a bounded size for each quality and that broken, oversized or
 * linked files give a null image and leave no cache entry. Most tests write a file to a temporary
 * folder and ask ScreenshotImages for it through Harness, whose decoder does its work inside the
 * call and whose answers wait in a list until the test runs them. Two tests use
 * ArtScreenshotDecoder directly, because the inline decoder hides which thread work runs on and
 * ScreenshotImages stands in front of the decoder's own refusals.
 */
#include "art/screenshot_decoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/game/screenshot_images.h"

namespace ombrel {
namespace {

using Quality = ScreenshotImages::Quality;

QImage gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = qRgb(x % 256, y % 256, 90);
  }
  return image;
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return bytes;
}

void write(const std::filesystem::path& file, const QByteArray& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

// Bitwise CRC-32 as PNG uses it, least significant bit first. The expression 0u - (crc & 1u) is
// all ones when the low bit is set and zero otherwise, so the polynomial is mixed in only for a
// set bit, without a branch.
std::uint32_t crc32Of(const char* bytes, int size) {
  std::uint32_t crc = 0xffffffffu;
  for (int i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint8_t>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

// Overwrites four bytes that must already exist, highest first: 60'000 is 0x0000EA60 and is stored
// as 00 00 EA 60.
void putBigEndian(QByteArray& bytes, int at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A small PNG whose header, checksum mended, declares the size: its rows are far too few.
QByteArray declaredPNG(std::uint32_t width, std::uint32_t height) {
  QByteArray png = encoded(gradient(8, 8), "png");
  // After the signature: the IHDR's length, type, width, height, five bytes and its CRC.
  putBigEndian(png, 16, width);
  putBigEndian(png, 20, height);
  // The CRC covers the four type bytes and thirteen data bytes, 17 from offset 12, but not the
  // length before them. It must be computed after both sizes are in place, or a reader could
  // refuse the file for its checksum and never look at the size.
  putBigEndian(png, 29, crc32Of(png.constData() + 12, 17));
  return png;
}

// The art's decoder, its work run at once on the asking thread, and the answers on a queue
// the test drains.
class InlineDecoder final : public ScreenshotDecoder {
 public:
  QImage decode(const std::filesystem::path& file, int bound) const override {
    return real_.decode(file, bound);
  }
  QImage whole(const std::filesystem::path& file) const override { return real_.whole(file); }
  // The priority is ignored and the work is finished when run returns, so a single pass over the
  // posted answers is enough for a load.
  void run(Priority, Work work) override { work(*this); }

 private:
  ArtScreenshotDecoder real_;
};

// The posting lambda holds this, so a Harness must stay where it was built. The list is declared
// before images and is therefore destroyed after it.
struct Harness {
  testing::TempDir folder;
  std::vector<std::function<void()>> posted;
  std::shared_ptr<ScreenshotImages> images = std::make_shared<ScreenshotImages>(
      std::make_shared<InlineDecoder>(),
      [this](std::function<void()> work) { posted.push_back(std::move(work)); });

  QImage load(const std::filesystem::path& file, Quality quality) {
    QImage got;
    images->image({.url = file, .thumbnail = std::nullopt, .date = {}}, quality,
                  [&](QImage image) { got = std::move(image); });
    // The list is taken out before it is run, so work that posts again adds to a fresh list and
    // not to the one being walked.
    for (auto& work : std::exchange(posted, {})) work();
    return got;
  }
};

TEST(ScreenshotDecoding, ALargeScreenshotDecodesBoundedAtEachQuality) {
  testing::qtApp();
  Harness h;
  const auto file = h.folder / "big.jpg";
  write(file, encoded(gradient(4000, 2250), "jpeg"));
  struct Case {
    Quality quality;
    QSize size;
  };
  for (const Case& c : {Case{Quality::small, {240, 135}}, Case{Quality::grid, {400, 225}},
                        Case{Quality::full, {2560, 1440}}})
    EXPECT_EQ(h.load(file, c.quality).size(), c.size) << ScreenshotImages::rawValue(c.quality);
  // Each quality is its own entry at four bytes a pixel: 32,400 + 90,000 + 3,686,400 pixels make
  // 15,235,200 bytes.
  EXPECT_EQ(h.images->cachedCost(), (240 * 135 + 400 * 225 + 2560 * 1440) * 4);
  QImage whole;
  h.images->unscaledImage(file, [&](QImage image) { whole = std::move(image); });
  for (auto& work : std::exchange(h.posted, {})) work();
  EXPECT_EQ(whole.size(), QSize(4000, 2250));
}

TEST(ScreenshotDecoding, HostileFilesGiveThePlaceholderAndNoEntry) {
  testing::qtApp();
  // Each refusal writes a log line.
  testing::TempDataRoot root;
  Harness h;
  const QByteArray jpeg = encoded(gradient(1600, 900), "jpeg");
  struct Case {
    std::string name;
    QByteArray bytes;
  };
  // The two declared sizes differ in kind: 60'000 by 60'000 would need 14.4 GB at four bytes a
  // pixel, while 200'000 by 1 needs only 800 kB but is extremely long on one side.
  const std::vector<Case> cases{
      {"cut.jpg", jpeg.left(jpeg.size() / 2)},
      {"declared-huge.png", declaredPNG(60'000, 60'000)},
      {"declared-wide.png", declaredPNG(200'000, 1)},
      {"text.jpg", QByteArray("This is not a picture.\n")},
      {"page.png", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>")},
      {"empty.jpg", QByteArray()},
  };
  for (const Case& c : cases) {
    const auto file = h.folder / c.name;
    write(file, c.bytes);
    for (Quality quality : {Quality::small, Quality::grid, Quality::full})
      EXPECT_TRUE(h.load(file, quality).isNull()) << c.name;
    // Starting from a picture that is not null shows that the callback really ran with a null
    // image; an unanswered request would leave this one in place.
    QImage whole(1, 1, QImage::Format_RGB32);
    h.images->unscaledImage(file, [&](QImage image) { whole = std::move(image); });
    for (auto& work : std::exchange(h.posted, {})) work();
    EXPECT_TRUE(whole.isNull()) << c.name;
  }
  // A folder in a screenshot's place and a link are not read either.
  std::filesystem::create_directory(h.folder / "folder.jpg");
  EXPECT_TRUE(h.load(h.folder / "folder.jpg", Quality::grid).isNull());
  const auto real = h.folder / "real.jpg";
  write(real, jpeg);
  std::filesystem::create_symlink(real, h.folder / "link.jpg");
  EXPECT_TRUE(h.load(h.folder / "link.jpg", Quality::grid).isNull());
  EXPECT_FALSE(h.load(real, Quality::grid).isNull());
  // Only real.jpg at grid quality is held, so no refusal was cached, and none left a request
  // marked as in flight.
  EXPECT_EQ(h.images->cachedCount(), 1);
  EXPECT_EQ(h.images->inFlightCount(), 0u);
}

TEST(ScreenshotDecoding, TheLinkIsRefusedByTheDecoderItselfToo) {
  testing::qtApp();
  testing::TempDataRoot root;
  testing::TempDir folder;
  write(folder / "real.png", encoded(gradient(300, 200), "png"));
  std::filesystem::create_symlink(folder / "real.png", folder / "link.png");
  const ArtScreenshotDecoder decoder;
  // A picture already within the bound keeps its own size: 300 by 200 is not enlarged to 400.
  EXPECT_EQ(decoder.decode(folder / "real.png", 400).size(), QSize(300, 200));
  EXPECT_TRUE(decoder.decode(folder / "link.png", 400).isNull());
  EXPECT_TRUE(decoder.whole(folder / "link.png").isNull());
}

TEST(ScreenshotDecoding, WorkRunsOffTheAskingThread) {
  ArtScreenshotDecoder decoder;
  std::promise<std::thread::id> ran;
  decoder.run(ScreenshotDecoder::Priority::utility, [&ran](const ScreenshotDecoder&) {
    ran.set_value(std::this_thread::get_id());
  });
  EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace ombrel
