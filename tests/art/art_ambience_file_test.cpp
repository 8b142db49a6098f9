/*
 * Checks the small picture files that keep an art's ambience, a tint and a blurred picture, from
 * one run to the next. The tint travels as text in the PNG's description and the blur as its
 * pixels, and a file is used only when both are acceptable. Its name depends on the address and on
 * the size and time of the picture on disk, so a replaced picture leads to another file. The last
 * test takes the whole way through the art store: one store builds and writes, and a second one
 * reads.
 */
#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <fstream>

#include "art/art_ambience.h"
#include "art/art_store.h"
#include "base/main_queue.h"
#include "core/paths.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

QImage filled(QColor colour, int width = 64, int height = 64) {
  // The format has an alpha channel because some cases fill the picture with a see-through colour.
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  // An ofstream doesn't create folders, so the parent comes first. Opening it this way empties an
  // existing file, so a second call replaces the contents.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A PNG of the picture carrying the description, as a file of another run would hold it.
std::string png(const QImage& picture, const QString& text) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // The text must be set before the write, which puts it into the file together with the pixels.
  writer.setText("Description", text);
  // This can't be an ASSERT, which returns without a value and so doesn't compile in a function
  // that has a result.
  EXPECT_TRUE(writer.write(picture));
  return bytes.toStdString();
}

TEST(ArtAmbienceFile, DescriptionsThatAreUsedAndThoseThatAreNot) {
  struct Case {
    std::string text;
    std::optional<std::string> hex;
    bool fallback = false;
  };
  // A usable line has four words: the name, version 1, a # with six hex digits, and art or
  // fallback. Several spaces between words count as one. The refused lines break these rules, for
  // example with five digits in #D85B4 or a G among the six. With fallback the colour in the text
  // is ignored: #123456 comes back as the fixed fallback tint.
  for (const Case& c : {
           Case{"ombrel-ambience 1 #D85B4C art", "#D85B4C"},
           Case{"ombrel-ambience  1  #D85B4C  art", "#D85B4C"},
           Case{"ombrel-ambience 1 #123456 fallback", ArtTint::fallback().hex(), true},
           Case{"ombrel-ambience 2 #D85B4C art", std::nullopt},
           Case{"ombrel-ambience 1 D85B4C art", std::nullopt},
           Case{"ombrel-ambience 1 #D85B4 art", std::nullopt},
           Case{"ombrel-ambience 1 #D85B4G art", std::nullopt},
           Case{"ombrel-ambience 1 #D85B4C picture", std::nullopt},
           Case{"ombrel-ambience 1 #D85B4C", std::nullopt},
           Case{"other 1 #D85B4C art", std::nullopt},
           Case{"", std::nullopt},
       }) {
    const auto tint = ArtAmbienceMaker::parseDescription(c.text);
    EXPECT_EQ(tint.has_value(), c.hex.has_value()) << c.text;
    // A line that is meant to be refused has no tint to compare and ends here.
    if (!tint || !c.hex) continue;
    EXPECT_EQ(tint->hex(), *c.hex) << c.text;
    EXPECT_EQ(tint->isFallback, c.fallback) << c.text;
  }
  // The way back from tint to text: the components are fractions of 255, and 216, 91 and 76 are
  // D8, 5B and 4C in hex.
  EXPECT_EQ(ArtAmbienceMaker::description(ArtTint{216 / 255.0, 91 / 255.0, 76 / 255.0, false}),
            "ombrel-ambience 1 #D85B4C art");
}

TEST(ArtAmbienceFile, OnlySmallOpaquePicturesAreUsed) {
  QImage almost = filled(Qt::red);
  // One pixel a single step below opaque is enough for a refusal. The check goes by pixel values
  // and not by the format, since plain red in the same format passes.
  almost.setPixelColor(10, 10, QColor(255, 0, 0, 254));
  struct Case {
    QImage picture;
    bool used;
    const char* what;
  };
  for (const Case& c : {Case{filled(Qt::red), true, "64 by 64 opaque"},
                        Case{filled(Qt::red, 1, 1), true, "1 by 1"},
                        Case{filled(Qt::red, 65, 10), false, "65 wide"},
                        Case{almost, false, "one pixel of alpha 254"},
                        Case{QImage(), false, "no picture"}})
    EXPECT_EQ(ArtAmbienceMaker::isValidStored(c.picture), c.used) << c.what;
}

TEST(ArtAmbienceFile, StoredAmbiencesReadBackAndTheFallbackIsNeverWritten) {
  testing::TempDataRoot root;
  const std::filesystem::path file = root / "art" / "one.ambience1.png";
  // A coloured hero and a grey one, whose tint is the fallback but whose picture is kept.
  for (const QColor colour : {QColor(200, 40, 40), QColor(Qt::gray)}) {
    const auto made = ArtAmbienceMaker::ambience(filled(colour, 960, 310));
    ASSERT_TRUE(made);
    ArtAmbienceMaker::store(*made, file);
    const auto back = ArtAmbienceMaker::stored(file);
    ASSERT_TRUE(back) << colour.name().toStdString();
    // Tints are compared as hex because the description holds no more than two hex digits for each
    // component.
    EXPECT_EQ(back->tint.hex(), made->tint.hex());
    EXPECT_EQ(back->tint.isFallback, made->tint.isFallback);
    ASSERT_TRUE(back->blurred);
    EXPECT_EQ(back->blurred->size(), made->blurred->size());
    // PNG is lossless, so the pixel can be compared exactly.
    EXPECT_EQ(back->blurred->pixelColor(5, 5), made->blurred->pixelColor(5, 5));
  }
  const std::filesystem::path none = root / "art" / "none.ambience1.png";
  ArtAmbienceMaker::store(ArtAmbience::fallback(), none);
  EXPECT_FALSE(std::filesystem::exists(none));

  // Files another run, or something else, left there.
  struct Case {
    std::string bytes;
    const char* what;
  };
  // All of these go to the path that was just read back successfully, so a refusal can only come
  // from the bytes. The cut file keeps 60 bytes, more than the 33 that a PNG's signature and
  // header chunk take, so it still begins like a proper picture.
  for (const Case& c : {Case{png(filled(Qt::red, 65, 10), "ombrel-ambience 1 #D85B4C art"), "too wide"},
                        Case{png(filled(QColor(255, 0, 0, 128)), "ombrel-ambience 1 #D85B4C art"),
                             "see-through"},
                        Case{png(filled(Qt::red), "ombrel-ambience 2 #D85B4C art"), "another version"},
                        Case{png(filled(Qt::red), ""), "no description"},
                        Case{png(filled(Qt::red), "ombrel-ambience 1 #D85B4C art").substr(0, 60), "cut"},
                        Case{"<html></html>", "not a picture"}}) {
    writeBytes(file, c.bytes);
    EXPECT_FALSE(ArtAmbienceMaker::stored(file)) << c.what;
  }
  // The comma operator writes the file first and then hands its path on. That this one is accepted
  // shows the path was still usable after the refusals.
  const auto blue = ArtAmbienceMaker::stored(
      (writeBytes(file, png(filled(Qt::blue, 64, 21), "ombrel-ambience 1 #3D6CCE art")), file));
  ASSERT_TRUE(blue);
  EXPECT_EQ(blue->tint.hex(), "#3D6CCE");
  EXPECT_FALSE(ArtAmbienceMaker::stored(root / "art" / "missing.ambience1.png"));
}

TEST(ArtAmbienceFile, TheFileKeyFollowsThePicturesOwnFile) {
  testing::TempDataRoot root;
  const std::string remote = "https://cdn.akamai.steamstatic.com/steam/apps/620/library_hero.jpg";
  const std::filesystem::path cached = root / "art" / "620-hero.jpg";
  // Nothing on disk: a remote address is its bare self, a file address gains "|0|0".
  EXPECT_EQ(ArtAmbienceMaker::fileKey(remote, cached), remote);
  const std::string missing = (root / "gone.png").string();
  EXPECT_EQ(ArtAmbienceMaker::fileKey(missing, {}), missing + "|0|0");

  writeBytes(cached, "12345");
  // A whole number of seconds.
  std::filesystem::last_write_time(
      cached, std::chrono::time_point_cast<std::chrono::seconds>(
                  std::filesystem::file_time_type::clock::now()));
  // The key is the address, the size in bytes and the time of the last change, joined by bars, so
  // five bytes give "|5|".
  const std::string key = ArtAmbienceMaker::fileKey(remote, cached);
  ASSERT_TRUE(key.starts_with(remote + "|5|")) << key;
  const std::string seconds = key.substr((remote + "|5|").size());
  // The time is written as a plain decimal even for a whole second. An exponent form with few
  // digits would let different times share one key.
  EXPECT_TRUE(seconds.ends_with(".0")) << seconds;
  EXPECT_EQ(seconds.find('e'), std::string::npos) << seconds;
  EXPECT_GT(std::stod(seconds), 1.7e9) << "seconds since 1970";

  // A replaced picture gets a new ambience file.
  const auto before = ArtAmbienceMaker::fileURL(remote, cached);
  // Seven bytes replace five, so the size alone changes the key even when both writes fall within
  // the same second.
  writeBytes(cached, "1234567");
  EXPECT_NE(ArtAmbienceMaker::fileURL(remote, cached), before);
  EXPECT_TRUE(before.filename().string().ends_with(".ambience1.png"));
  EXPECT_EQ(before.parent_path(), Paths::art());
}

// A store over a manual queue, as a later start makes it.
struct AmbienceRig {
  // Declared before the store, and so destroyed after it, because the store is given this queue's
  // address.
  ManualMainQueue main;
  std::unique_ptr<ArtStore> store;
  AmbienceRig() {
    ArtStore::Inputs inputs;
    inputs.main = &main;
    inputs.workers = std::make_shared<ArtWorkers>(1);
    inputs.offline = false;
    store = std::make_unique<ArtStore>(std::move(inputs));
  }
  // Asks the store and turns the queue until the callback has run, whether that happens during the
  // call or in a later drain. If no answer comes within 10,000 rounds the result is the fallback.
  ArtAmbience ambience(const GameItem::Art& art) {
    std::optional<ArtAmbience> got;
    store->ambience(art, [&](const ArtAmbience& made) { got = made; });
    for (int round = 0; !got && round < 10'000; ++round) {
      main.waitForWork(std::chrono::seconds(30));
      main.drain();
    }
    return got.value_or(ArtAmbience::fallback());
  }
};

TEST(ArtAmbienceFile, ALaterStartReadsTheStoredAmbienceInsteadOfTheHero) {
  testing::TempDataRoot root;
  const std::filesystem::path hero = root / "hero.png";
  ASSERT_TRUE(filled(QColor(200, 40, 40), 960, 310).save(QString::fromStdString(hero.string())));
  const GameItem::Art art = GameItem::Art::file(hero);
  std::string madeHex;
  {
    // The first store is destroyed at the end of this block, as when a run ends, before its file
    // is looked for.
    AmbienceRig first;
    madeHex = first.ambience(art).tint.hex();
  }
  // A local hero is its own picture on disk, so the path is given both as the address and as the
  // file whose size and time enter the key.
  const std::filesystem::path file = ArtAmbienceMaker::fileURL(hero.string(), hero);
  ASSERT_TRUE(std::filesystem::exists(file)) << "the built ambience is kept";
  ASSERT_TRUE(ArtAmbienceMaker::stored(file));
  EXPECT_EQ(ArtAmbienceMaker::stored(file)->tint.hex(), madeHex);

  // A file that says otherwise than the picture shows it is what the next start reads.
  writeBytes(file, png(filled(Qt::blue, 64, 21), "ombrel-ambience 1 #3D6CCE art"));
  AmbienceRig later;
  EXPECT_EQ(later.ambience(art).tint.hex(), "#3D6CCE");
}

}  // namespace
}  // namespace ombrel
