// A few kit pictures compared with committed ones, within a tolerance for antialiasing. The
// pictures only mean something with the same Qt and the same font files, so the test skips
// when the fingerprint beside them differs. OMBREL_UPDATE_GOLDEN=1 rewrites pictures and
// fingerprint from this machine.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/notice.h"
#include "ui/kit/page_card.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// A channel may stray this far, and this share of the pixels may stray further, before two
// pictures count as different: font rasterisers differ in the last bit of an edge.
constexpr int channelTolerance = 40;
// The share is of all pixels in the picture: 400 by 100 gives 40000 pixels, of which 160 may
// stray.
constexpr double strayShare = 0.004;

// The fingerprint lists the families in this order, so adding or reordering one changes its text
// and makes the golden tests skip until the pictures are rewritten.
const char* const fontFamilies[] = {"Inter", "Noto Serif", "Noto Sans Mono", "Material Icons"};

fs::path goldenFolder() { return testing::sourceDir() / "tests" / "fixtures" / "golden"; }

bool updating() {
  // Only the exact value 1 turns updating on. An unset variable, an empty one or "true" leaves the
  // tests comparing.
  const char* update = std::getenv("OMBREL_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

// Qt's version and every file of the families the kit draws with, by name and size; empty when
// fontconfig cannot list them.
std::optional<std::string> fingerprint() {
  std::ostringstream made;
  made << "qt " << qVersion() << "\n";
  for (const char* family : fontFamilies) {
    QProcess list;
    // The format carries a backslash and an n, not a line break. fc-list itself turns them into a
    // newline, which gives one path per line for the split below.
    list.start(QStringLiteral("fc-list"),
               {QStringLiteral("-f"), QStringLiteral("%{file}\\n"), QString::fromUtf8(family)});
    // A program that is missing, takes over 30 seconds, crashes or exits with an error ends here.
    // A family without any files is no error and simply adds no lines.
    if (!list.waitForFinished(30'000) || list.exitStatus() != QProcess::NormalExit ||
        list.exitCode() != 0)
      return std::nullopt;
    // The set sorts the files and drops repeats, so neither the order of fc-list's output nor a
    // file listed for several faces can change the fingerprint.
    std::set<std::string> files;
    for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      const fs::path file = line.toStdString();
      std::error_code error;
      const auto size = fs::file_size(file, error);
      // Only the file name is kept, not its folder, so the same fonts installed elsewhere still
      // match. A file whose size cannot be read is recorded with "?" and does not throw.
      files.insert(file.filename().string() + " " + (error ? "?" : std::to_string(size)));
    }
    for (const std::string& file : files) made << family << ": " << file << "\n";
  }
  return made.str();
}

// A file that cannot be opened reads as an empty string, with no error. For the fingerprint this
// means a mismatch, since a real one starts with "qt ".
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first line that differs, for the skip message.
std::string firstDifference(const std::string& recorded, const std::string& here) {
  std::istringstream a(recorded), b(here);
  std::string left, right;
  while (true) {
    // Both reads happen before either result is tested, so the two texts advance line by line
    // together.
    const bool moreLeft = static_cast<bool>(std::getline(a, left));
    const bool moreRight = static_cast<bool>(std::getline(b, right));
    if (!moreLeft && !moreRight) return "none";
    // A failed getline at the end of the text leaves the previous line in the string, so it is
    // replaced before the comparison. A file present only here is then reported as recorded
    // "(nothing)".
    if (!moreLeft) left = "(nothing)";
    if (!moreRight) right = "(nothing)";
    if (left != right) return "recorded \"" + left + "\", here \"" + right + "\"";
  }
}

// The top-level widget of every golden picture, made through ground() so that it has an
// environment before its contents are added.
class Ground : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
  }
};

// A ground with the default environment, or a demo picture's, where a spinner's arc stands still
// at one place instead of being caught mid-turn.
std::unique_ptr<Ground> ground(bool demo = false) {
  auto made = std::make_unique<Ground>();
  Environment environment;
  if (demo) environment.demoReduceMotion = false;
  Environment::provide(made.get(), environment);
  return made;
}

// The same controls in two rows, enabled above and disabled below.
std::unique_ptr<QWidget> buttons() {
  auto made = ground();
  auto* grid = new QGridLayout(made.get());
  grid->setContentsMargins(20, 20, 20, 20);
  grid->setSpacing(16);
  for (int row = 0; row < 2; ++row) {
    const bool enabled = row == 0;
    auto* tag = new BarTagButton("Supported");
    tag->setSymbol("info.circle", IconSize::small.size());
    // Created without a parent. Adding them to the grid, which is installed on the ground, makes
    // the ground their owner.
    const std::vector<KitButton*> controls{
        new PrimaryButton("Play", {.glow = true}),
        new PrimaryButton("Install", {.compact = true}),
        new QuietButton("Details"),
        new TextActionButton("Remove", true),
        tag,
        new BarIconButton("xmark", {}, IconSize::small.size()),
    };
    int column = 0;
    for (KitButton* button : controls) {
      button->setEnabled(enabled);
      grid->addWidget(button, row, column++, Qt::AlignLeft | Qt::AlignVCenter);
      // The motions are sent to their end after setEnabled, so a transition it may have started
      // cannot be caught halfway and differ from run to run.
      button->hoverMotion().seek(1);
      button->pressMotion().seek(1);
      if (auto* primary = dynamic_cast<PrimaryButton*>(button)) primary->glowMotion().seek(1);
    }
  }
  made->resize(made->sizeHint());
  return made;
}

std::unique_ptr<QWidget> pageCard() {
  auto made = ground();
  auto* around = new QVBoxLayout(made.get());
  around->setContentsMargins(24, 24, 24, 24);
  auto* icon = new DodMark;
  icon->setFixedSize(24, 33);
  auto* card = new PageCard(
      {.title = "Steam is ready",
       .footnote = "Signing in takes a minute.",
       .close = PageCardClose("Hide This", std::nullopt, [] {})},
      new TextBlock("Sign in to Steam to see your games here and play them.", cardBody()), icon,
      {new PrimaryButton("Sign In", {.compact = true}), new QuietButton("Later", {.height = 28})});
  around->addWidget(card);
  const int width = static_cast<int>(PageCardSize::regular);
  // The card's text wraps, so its height depends on its width and is asked for at the regular
  // width. The 48 is the margin of 24 on both sides.
  made->resize(width + 48, card->heightForWidth(width) + 48);
  return made;
}

std::unique_ptr<QWidget> notices() {
  auto made = ground();
  auto* column = new QVBoxLayout(made.get());
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addWidget(new Notice({.title = "The engine needs an update",
                                .message = "Games start again once it is installed.",
                                .tone = Notice::Tone::warning,
                                .actionTitle = "Update",
                                .action = [] {}}));
  column->addWidget(
      new Notice({.message = "Your library was moved to the new folder.", .onDismiss = [] {}}));
  // The width is fixed at the widest notice plus both margins of 24, and only the height comes
  // from the layout.
  made->resize(static_cast<int>(Notice::maxWidth) + 48, made->sizeHint().height());
  return made;
}

std::unique_ptr<QWidget> spinners() {
  auto made = ground(true);
  auto* column = new QVBoxLayout(made.get());
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  auto* row = new QHBoxLayout;
  row->setSpacing(24);
  row->addWidget(Spinner::small());
  row->addWidget(new Spinner({.size = 24, .track = false}));
  row->addWidget(new Spinner({.size = 32}));
  // The stretch takes up the spare width, so the spinners stay together at the left of the 320
  // wide picture.
  row->addStretch(1);
  column->addLayout(row);
  // One line partly filled and one complete, to cover both ends of the bar.
  column->addWidget(new ProgressLine(0.4));
  column->addWidget(new ProgressLine(1.0));
  made->resize(320, made->sizeHint().height());
  return made;
}

std::unique_ptr<QWidget> appMark() {
  auto made = ground();
  auto* row = new QHBoxLayout(made.get());
  row->setContentsMargins(24, 24, 24, 24);
  row->setSpacing(24);
  for (bool monochrome : {false, true}) {
    auto* mark = new DodMark(monochrome);
    mark->setFixedSize(56, 78);
    row->addWidget(mark);
  }
  made->resize(made->sizeHint());
  return made;
}

// The name serves as the picture's file name and, with dashes replaced, as the test's name. The
// widget is held as a function because the table is filled before main, when no Qt application
// exists yet to create widgets.
struct Golden {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
};

// Each name must be unique, also after its dashes have become underscores, since gtest refuses
// duplicate test names.
const Golden goldens[] = {
    {"buttons", buttons},   {"page-card", pageCard}, {"notices", notices},
    {"spinners", spinners}, {"app-mark", appMark},
};

QImage drawn(QWidget& widget) {
  // Grabbed without showing: the offscreen platform warns about a shown top-level window.
  widget.ensurePolished();
  // A widget that was never shown has not had its layout run, so it is run by hand. Otherwise the
  // children could be grabbed unplaced.
  if (widget.layout() != nullptr) widget.layout()->activate();
  // Qt sets WA_Resized on an explicit resize, so a size chosen by a maker is kept and only a
  // widget without one is fitted to its contents.
  if (!widget.testAttribute(Qt::WA_Resized)) widget.adjustSize();
  // strayPixels reads the scan lines as 32-bit QRgb values, which this format guarantees.
  return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// How many pixels stray further than the tolerance in any channel.
long strayPixels(const QImage& expected, const QImage& actual) {
  // Both images must be ARGB32, and the actual one at least as large as the expected one, whose
  // size sets the loops.
  long stray = 0;
  for (int y = 0; y < expected.height(); ++y) {
    const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    const auto* got = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    for (int x = 0; x < expected.width(); ++x) {
      // The largest of the four channel differences decides, so a pixel counts once however many
      // channels stray. A spread of exactly 40 still passes.
      const int spread = std::max(
          {std::abs(qRed(want[x]) - qRed(got[x])), std::abs(qGreen(want[x]) - qGreen(got[x])),
           std::abs(qBlue(want[x]) - qBlue(got[x])), std::abs(qAlpha(want[x]) - qAlpha(got[x]))});
      if (spread > channelTolerance) ++stray;
    }
  }
  return stray;
}

TEST(GoldenCompare, ToleratesEdgeNoiseButNotAChangedShape) {
  QImage base(40, 40, QImage::Format_ARGB32);
  base.fill(qRgb(20, 20, 20));
  // QImage shares its data until one copy is written to, so the setPixel calls leave base
  // unchanged.
  QImage noisy = base;
  for (int x = 0; x < 40; ++x) noisy.setPixel(x, 0, qRgb(50, 50, 50));  // within the tolerance
  noisy.setPixel(3, 3, qRgb(255, 255, 255));                            // one pixel over it
  // The top row differs by 50 - 20 = 30, under the tolerance of 40. The white pixel differs by 235
  // and is the one counted.
  EXPECT_EQ(strayPixels(base, noisy), 1);
  QImage moved = base;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) moved.setPixel(x, y, qRgb(200, 40, 40));
  // The square covers 20 by 20 pixels and its red differs by 180, so all 400 count. The limit for
  // this image is 1600 * 0.004 = 6.4, cut to 6.
  EXPECT_EQ(strayPixels(base, moved), 400);
  EXPECT_GT(strayPixels(base, moved), static_cast<long>(strayShare * 40 * 40));
}

class GoldenTest : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenTest, MatchesTheCommittedPicture) {
  testing::qtApp();
  const Golden& golden = GetParam();
  const std::optional<std::string> here = fingerprint();
  if (!here) GTEST_SKIP() << "fontconfig's fc-list could not list the kit's font files.";
  const fs::path fingerprintFile = goldenFolder() / "fingerprint.txt";
  const fs::path pictureFile = goldenFolder() / (std::string(golden.name) + ".png");

  // What earlier tests of the program made Qt say is theirs.
  testing::takeQtWarnings();
  std::unique_ptr<QWidget> widget = golden.make();
  const QImage actual = drawn(*widget);
  ASSERT_FALSE(actual.isNull());
  // Covers both making and drawing the widget. ADD_FAILURE does not stop the test, so each warning
  // is reported.
  for (const auto& warning : testing::takeQtWarnings()) ADD_FAILURE() << "Qt warned: " << warning;

  // The fingerprint is shared by all pictures, so an update run should cover the whole suite. It
  // ends as skipped because nothing was compared.
  if (updating()) {
    fs::create_directories(goldenFolder());
    std::ofstream(fingerprintFile, std::ios::binary) << *here;
    ASSERT_TRUE(actual.save(QString::fromStdString(pictureFile.string()), "PNG"));
    GTEST_SKIP() << "Rewrote " << pictureFile.string();
  }

  const std::string recorded = readAll(fingerprintFile);
  if (recorded != *here)
    GTEST_SKIP() << "The golden pictures were drawn with other fonts or another Qt (first "
                    "difference: "
                 << firstDifference(recorded, *here) << ").";

  QImage expected(QString::fromStdString(pictureFile.string()));
  // Reached only when the fingerprint matches, so a missing picture is a failure here and not a
  // skip, as happens with a new entry in goldens.
  ASSERT_FALSE(expected.isNull()) << "No golden picture at " << pictureFile.string()
                                  << "; run with OMBREL_UPDATE_GOLDEN=1 to draw it.";
  // A PNG may load in another pixel format, so it is brought to the one strayPixels reads.
  expected = expected.convertToFormat(QImage::Format_ARGB32);
  const std::string seen = testing::picturePath(std::string("golden-") + golden.name).string();
  // Saved before the comparisons, so that a failure of either one has a picture to point to.
  actual.save(QString::fromStdString(seen), "PNG");
  // This has to stop the test: strayPixels would read past the end of a smaller picture.
  ASSERT_EQ(actual.size(), expected.size()) << "drawn now: " << seen;
  const long stray = strayPixels(expected, actual);
  // The limit is cut to a whole number: a picture of 320 by 100 may have 128 stray pixels.
  EXPECT_LE(stray, static_cast<long>(strayShare * expected.width() * expected.height()))
      << stray << " pixels differ from " << pictureFile.string() << "; drawn now: " << seen;
}

INSTANTIATE_TEST_SUITE_P(Kit, GoldenTest, ::testing::ValuesIn(goldens),
                         [](const ::testing::TestParamInfo<Golden>& which) {
                           // gtest accepts only letters, digits and underscores in a test name, so
                           // "page-card" runs as page_card while its file stays page-card.png.
                           std::string name = which.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace ombrel
