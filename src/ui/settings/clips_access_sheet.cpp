/*
 * Builds a sheet of wording and two buttons from the name of an explainer. The static functions
 * choose the title, detail, points and button text from that name, and the constructor lays their
 * results out from top to bottom. The two outcomes are functions from the caller: Continue or Try
 * Again, Return and Enter run one, while Not Now and Escape run the other. The sheet doesn't close
 * itself after either, so whoever shows it also takes it away.
 */
#include "ui/settings/clips_access_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

// Gives the sheet's texts one shared context for translation. The values fill the %@ marks, so a
// text with such a mark needs its value passed here.
std::string words(std::string_view english, std::vector<std::string> values = {}) {
  return localized(english, "The screen recording sheet of clips", values);
}

// The symbol at the start of a point. Its fixed square of 18 gives the symbols one width, so the
// texts beside them start on the same line down the sheet.
class PointSymbol : public QWidget {
 public:
  PointSymbol(std::string name, QWidget* parent) : QWidget(parent), name_(std::move(name)) {
    setFixedSize(18, 18);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(qColor(Brand::garnetLitColor));
    Symbols::draw(painter, name_, rect(), 13.0);
  }

 private:
  std::string name_;
};

}  // namespace

// Compares with "first" alone: "denied", "revoked" and any other name share the second title.
std::string ClipsAccessSheet::title(const std::string& explainer) {
  if (explainer == "first") return words("Record your games for clips");
  return words("Allow screen recording for clips");
}

// Unlike the title, this tells "revoked" apart from "denied". The last text is also the fallback
// for a name not known here.
std::string ClipsAccessSheet::detail(const std::string& explainer) {
  if (explainer == "first") {
    // On X11 a program may read another's window, so no system dialog follows this sheet.
    return words(
        "To save clips, %@ records your game’s window. Nothing else asks: choose "
        "Continue to turn clips on.",
        {Brand::name});
  }
  // The desktop that refuses a recording holds the answer in its own privacy settings.
  if (explainer == "revoked") {
    return words("Your desktop stopped letting %@ record the screen. Allow it again in your "
                 "desktop’s privacy settings.",
                 {Brand::name});
  }
  return words("Your desktop doesn’t let %@ record the screen. Allow it in your desktop’s "
               "privacy settings.",
               {Brand::name});
}

// Four points are the same for every explainer and a fifth is added by its name, which makes five
// in each case. The shortcut is put into the text as given, so it must already be in the form the
// player reads.
std::vector<ClipsAccessSheet::Point> ClipsAccessSheet::points(const std::string& explainer,
                                                              const std::string& shortcut) {
  std::vector<Point> list{
      {"macwindow",
       words("Only the part of the screen where the game’s window is gets recorded, with "
             "anything over it, and the sound of every app.")},
      {"record.circle",
       words("While a game plays, Clips keeps its last seconds. Nothing is recorded while no "
             "game plays.")},
      {"memorychip",
       words("The last seconds stay in memory and are replaced as you play. A file is saved only "
             "when you press %@.",
             {shortcut})},
      {"lock", words("Clips stay on this computer. %@ sends them nowhere.", {Brand::name})},
  };
  // The first time, the last point says how long the choice holds; after a refusal it tells the
  // player to reopen the app instead.
  if (explainer == "first") {
    list.push_back({"calendar", words("Clips keep working until you turn them off here; "
                                      "nothing asks again.")});
  } else {
    list.push_back({"gearshape",
                    words("If you just allowed it, quit and reopen %@.", {Brand::name})});
  }
  return list;
}

// Must agree with detail(), whose first text tells the player to choose Continue by name.
std::string ClipsAccessSheet::primaryTitle(const std::string& explainer) {
  return explainer == "first" ? words("Continue") : words("Try Again");
}

// The explainer and shortcut are read only while the sheet is built. A change of either needs a
// new sheet, as the texts aren't updated afterwards.
ClipsAccessSheet::ClipsAccessSheet(const std::string& explainer, const std::string& shortcut,
                                   std::function<void()> proceed, std::function<void()> cancel,
                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName("clipsAccessSheet");
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new SheetFocusHolder(this));
  TextStyle detailStyle;
  detailStyle.font = FontToken{13, FontWeight::regular, FontDesign::standard};
  detailStyle.color = Brand::stoneColor;
  auto* detailText = new TextBlock(detail(explainer), detailStyle, this);
  column->addWidget(new SheetHeader(title(explainer), {nullptr, detailText}, this));
  auto* pointsBox = new QWidget(this);
  auto* pointsColumn = new QVBoxLayout(pointsBox);
  const int side = static_cast<int>(Space::l);
  // No margin at the top, so the points follow straight on from the header.
  pointsColumn->setContentsMargins(side, 0, side, side);
  pointsColumn->setSpacing(static_cast<int>(Space::s));
  for (const Point& point : points(explainer, shortcut)) {
    auto* row = new QHBoxLayout();
    row->setSpacing(static_cast<int>(Space::s));
    // Aligned to the top so that the symbol stays by the first line when a long text wraps.
    row->addWidget(new PointSymbol(point.symbol, pointsBox), 0, Qt::AlignTop);
    TextStyle pointStyle;
    pointStyle.font = FontToken{13, FontWeight::regular, FontDesign::standard};
    pointStyle.color = Brand::creamColor;
    auto* text = new TextBlock(point.text, pointStyle, pointsBox);
    // The texts share this name, so a search by it finds the whole set of points rather than one.
    text->setObjectName("clipsAccessPoint");
    // The stretch gives the text the width the fixed symbol leaves, which is what it wraps to.
    row->addWidget(text, 1);
    pointsColumn->addLayout(row);
  }
  column->addWidget(pointsBox);
  auto* buttons = new QWidget(this);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(static_cast<int>(Space::xs));
  QuietButtonStyle quiet;
  quiet.height = 32;
  auto* notNow = new QuietButton(QString::fromStdString(words("Not Now")), quiet, buttons);
  notNow->setObjectName("clipsAccessCancel");
  PrimaryButtonStyle primary;
  primary.compact = true;
  auto* go = new PrimaryButton(QString::fromStdString(primaryTitle(explainer)), primary, buttons);
  go->setObjectName("clipsAccessProceed");
  buttonRow->addWidget(notNow);
  buttonRow->addWidget(go);
  column->addWidget(new SheetFooter(nullptr, buttons, this));
  // Holds its own copy of the function, so the caller's may go out of scope. The check matters
  // because calling an empty std::function throws.
  QObject::connect(notNow, &QAbstractButton::clicked, this, [cancel] {
    if (cancel) cancel();
  });
  QObject::connect(go, &QAbstractButton::clicked, this, [proceed] {
    if (proceed) proceed();
  });
  // A shortcut of the window rather than a key handler, so Escape works whichever control of the
  // sheet has the focus.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(escape, &QShortcut::activated, this, [cancel] {
    if (cancel) cancel();
  });
  // Qt tells the main Return key from the keypad's Enter, so each needs a shortcut of its own.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    QObject::connect(enter, &QShortcut::activated, this, [proceed] {
      if (proceed) proceed();
    });
  }
}

// Fills the whole sheet itself, as a plain QWidget subclass doesn't paint a background of its own
// by default.
void ClipsAccessSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

}  // namespace ombrel
