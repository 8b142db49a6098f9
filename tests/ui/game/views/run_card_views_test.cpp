/*
 * Checks the run card twice over: as a picture drawn by RunCardImage and as the sheet that shows,
 * shares and saves it. The picture test reads pixels and PNG bytes straight from the renderer. The
 * sheet tests go through a fixture whose callbacks count and store what the sheet asks for, so a
 * test sets a few fields, opens a sheet, clicks its buttons and reads the fields back. Each sheet
 * test creates root/tmp first, since the sheet gets it as its temporary base and listing a missing
 * folder throws.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>

#include "base/brand.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/game/run_card_sheet.h"
#include "ui/game/run_card_view.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// macModel stays unset here, so a live sheet has to fill it from the deviceLabel callback.
RunCardContent content(std::string game = "Lantern Lane") {
  RunCardContent made;
  made.game = std::move(game);
  made.date = "7 Mar 2026";
  made.average = 62;
  made.low = 41;
  made.resolution = "2560 × 1440";
  made.chip = "AMD Ryzen 7, 32 GB";
  made.macOS = "Linux Debian 12";
  made.engine = "ombrel-9.0";
  made.settings = std::vector<std::string>{"Frame rate limit: 60", "+2 more"};
  return made;
}

TEST(RunCardPicture, IsTwiceThePointSizeWithClearCornersAndNoTextChunks) {
  testing::qtApp();
  const QImage image = RunCardImage::render(content());
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 1280);
  EXPECT_EQ(image.height(), 720);
  EXPECT_TRUE(image.hasAlphaChannel());
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "outside the rounded card";
  // The middle of the 1280 × 720 picture, which has to be opaque.
  EXPECT_EQ(qAlpha(image.pixel(640, 360)), 255);
  const auto png = RunCardImage::png(content());
  ASSERT_TRUE(png);
  // A PNG chunk's type is stored as four plain letters, so searching the raw bytes finds such a
  // chunk without parsing the file.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf", "tIME"})
    EXPECT_EQ(png->find(type), std::string::npos) << type;
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(QByteArray::fromStdString(*png), "png"));
  EXPECT_EQ(decoded.size(), QSize(1280, 720));
  image.save(QString::fromStdString(testing::picturePath("run_card_picture").string()));
}

class RunCardSheetTest : public ::testing::Test {
 protected:
  RunCardSheetTest() { testing::qtApp(); }
  // The callbacks read label and cancelSave when they are called, not when they are made, so a
  // test can still change cancelSave on an open sheet.
  RunCardSheet::Calls calls() {
    RunCardSheet::Calls made;
    made.deviceLabel = [this] {
      ++lookups;
      return label;
    };
    made.savePath = [this](const std::string& name) -> std::optional<fs::path> {
      proposed.push_back(name);
      // An empty result stands for a cancelled save; the proposed name has been recorded by then.
      if (cancelSave) return std::nullopt;
      return root / "saved.png";
    };
    made.share = [this](const fs::path& file) { shared.push_back(file); };
    made.dismiss = [this] { ++dismissed; };
    made.temporaryBase = root / "tmp";
    return made;
  }
  RunCardSheet* open(RunCardContent card, bool demo) {
    // The canvas is the parent and deletes the sheet, so tests don't free the pointer they get.
    auto* sheet = new RunCardSheet(std::move(card), demo, calls(), &canvas);
    sheet->resize(RunCardSheet::sheetWidth, sheet->sizeHint().height());
    canvas.resize(600, sheet->height() + 20);
    canvas.show();
    sheet->show();
    QApplication::processEvents();
    return sheet;
  }
  // Looks exactly one folder deep, at root/tmp/folder/file. An empty folder adds nothing, while a
  // file lying directly in tmp would make the inner iterator throw.
  std::vector<fs::path> temporaryFiles() const {
    std::vector<fs::path> files;
    for (const auto& folder : fs::directory_iterator(root / "tmp"))
      for (const auto& file : fs::directory_iterator(folder.path())) files.push_back(file.path());
    return files;
  }

  testing::TempDataRoot root;
  QWidget canvas;
  std::string label = "ThinkPad X1";
  int lookups = 0;
  bool cancelSave = false;
  std::vector<std::string> proposed;
  std::vector<fs::path> shared;
  int dismissed = 0;
};

TEST_F(RunCardSheetTest, ALiveSheetNamesTheModelAndWritesOnePrivateFileToShare) {
  fs::create_directories(root / "tmp");
  auto* sheet = open(content(), false);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(sheet->content().macModel, "ThinkPad X1");
  EXPECT_TRUE(sheet->rendered());
  ASSERT_TRUE(sheet->file());
  EXPECT_EQ(sheet->file()->filename().string(), RunCardCopy::fileName(content()));
  struct stat folder {};
  // lstat doesn't follow links, so a symbolic link in the folder's place would be judged by its
  // own mode.
  ASSERT_EQ(::lstat(sheet->file()->parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the folder is this user's alone";
  EXPECT_NE(sheet->file()->parent_path(), root / "tmp" / (std::string(Brand::name) + " Run Cards"));
  EXPECT_TRUE(sheet->shareButton()->isEnabled());
  sheet->shareButton()->click();
  EXPECT_EQ(shared, std::vector<fs::path>{*sheet->file()});
  EXPECT_EQ(sheet->picture()->accessibleName().toStdString(),
            RunCardCopy::accessibilityText(sheet->content()));
  testing::savePicture(canvas, "run_card_sheet");

  // A second card replaces the first one's file.
  auto* second = open(content("Hades"), false);
  ASSERT_TRUE(second->file());
  const auto files = temporaryFiles();
  // The test neither closes nor deletes the first sheet, so a count of one means that opening the
  // second removed the earlier file.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], *second->file());

  second->saveButton()->click();
  EXPECT_TRUE(fs::exists(root / "saved.png"));
  EXPECT_EQ(second->saveButton()->text().toStdString(), "Saved");
  // A later save that is cancelled must not take back the Saved label earned by the first.
  cancelSave = true;
  second->saveButton()->click();
  EXPECT_EQ(second->saveButton()->text().toStdString(), "Saved");
  EXPECT_EQ(proposed.back(), RunCardCopy::fileName(content("Hades")));
}

TEST_F(RunCardSheetTest, AModelNameThatIsNotCleanIsLeftOutAndAGivenOneKept) {
  fs::create_directories(root / "tmp");
  label = "Board/Rev 2";
  EXPECT_EQ(open(content(), false)->content().macModel, std::nullopt);
  RunCardContent given = content();
  given.macModel = "Given";
  // label still holds the rejected name, so this value can only come from the card itself.
  EXPECT_EQ(open(given, false)->content().macModel, "Given");
}

TEST_F(RunCardSheetTest, ADemoSheetRendersButWritesLooksUpAndSavesNothing) {
  fs::create_directories(root / "tmp");
  auto* sheet = open(content(), true);
  EXPECT_TRUE(sheet->rendered());
  EXPECT_EQ(lookups, 0);
  EXPECT_FALSE(sheet->file());
  // The buttons look usable in a demo, but their clicks must reach neither share nor savePath.
  EXPECT_TRUE(sheet->shareButton()->isEnabled());
  sheet->shareButton()->click();
  sheet->saveButton()->click();
  EXPECT_TRUE(shared.empty());
  EXPECT_TRUE(proposed.empty());
  EXPECT_TRUE(temporaryFiles().empty());
  sheet->doneButton()->click();
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace ombrel
