/*
 * Lays out one page of sample controls in four columns and keeps handles to them for lookup. The
 * constructor does nearly all the work: two local helpers create columns and titled sections and
 * record them in columns_ and sections_, which the lookup methods later read. Two labels depend on
 * the environment, so they start empty and refreshLooks fills them, once at the end of
 * construction and again on each environment change event. Widgets are made without a parent and
 * become owned when a layout takes them in.
 */
#include "demo/component_gallery.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "compat/game_setting_key.h"
#include "core/identifiers.h"
#include "core/localizer.h"
#include "model/issue_texts.h"
#include "model/ports/issue_catalog.h"
#include "model/ports/ui_preferences.h"
#include "model/view/facts_rows.h"
#include "ui/game/tip_card.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/changed_tag.h"
#include "ui/kit/decorative.h"
#include "ui/kit/detail_list.h"
#include "ui/kit/elapsed_time.h"
#include "ui/kit/environment.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/notice.h"
#include "ui/kit/plain_button.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/scope_tag.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/kit/wordmark.h"

namespace ombrel {

namespace {

constexpr BrandColor parchment = Brand::creamColor;
constexpr BrandColor stone = Brand::stoneColor;
constexpr BrandColor ash = Color::ash;

TextStyle textStyle(FontToken font, BrandColor color) {
  TextStyle style;
  style.font = font;
  style.color = color;
  return style;
}

FontToken standard(double size, FontWeight weight = FontWeight::regular) {
  return {size, weight, FontDesign::standard};
}

FontToken serif(double size, FontWeight weight) { return {size, weight, FontDesign::serif}; }

// The accessible name is taken once from the words given here. refreshLooks sets it again for the
// heading, whose label starts empty.
TextBlock* text(const std::string& words, TextStyle look) {
  auto* block = new TextBlock(words, std::move(look));
  block->setAccessibleName(QString::fromStdString(words));
  return block;
}

// Passing the widget to the layout's constructor installs the layout on it, which is what lets box
// find it later. The margins are cleared because a new layout otherwise takes them from the style.
QWidget* stack(QBoxLayout::Direction direction, int spacing, Qt::Alignment alignment = {}) {
  auto* widget = new QWidget;
  auto* layout = new QBoxLayout(direction, widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  if (alignment) layout->setAlignment(alignment);
  return widget;
}

// The cast is unchecked, so this is only for widgets that carry a box layout, such as those made
// by stack. A widget with no layout gives null.
QBoxLayout* box(QWidget* widget) { return static_cast<QBoxLayout*>(widget->layout()); }

// Items keep their own width, from the leading edge, unless told otherwise.
void add(QWidget* into, QWidget* item, Qt::Alignment alignment = Qt::AlignLeft) {
  // A non-zero alignment makes Qt keep the item at its preferred size instead of stretching it
  // over the cell. Items that should fill the width are added through box directly.
  box(into)->addWidget(item, 0, alignment);
}

const auto nothing = [] {};

// The forum member the tip's credit names.
constexpr std::string_view tipAuthor = "quietlantern";

// The filled circle of a swatch.
class SwatchDot : public QWidget {
 public:
  explicit SwatchDot(BrandColor color) : color_(color) {
    // Equal sides are what make the ellipse in paintEvent a circle.
    setFixedSize(10, 10);
    markDecorative(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The default pen would draw a thin black outline around the dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(color_));
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  BrandColor color_;
};

// The mark's template image drawn as a template: its shape in one colour.
class TemplateMark : public QWidget {
 public:
  explicit TemplateMark(double size) : size_(size) {
    // This image is made only to learn the mark's size in logical units; paintEvent asks for
    // another at the screen's pixel ratio.
    const QImage image = DodTemplate::image(size_);
    setFixedSize(image.size());
    setAccessibleName(QString::fromStdString(std::string(Brand::name)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Made afresh for each paint, so the mark follows the pixel ratio when the window moves to
    // another display.
    QImage tinted = DodTemplate::image(size_, devicePixelRatioF());
    {
      // The inner block ends this painter before the image is drawn, since an image should not be
      // read while a painter is still active on it.
      QPainter tint(&tinted);
      // SourceIn keeps the image's alpha and replaces its colour: a pixel with half coverage
      // becomes parchment at half opacity, and a clear pixel stays clear.
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(tinted.rect(), qColor(parchment));
    }
    QPainter painter(this);
    // Drawing into the widget's rectangle scales the image to its logical size, however many
    // pixels it holds.
    painter.drawImage(QRectF(rect()), tinted);
  }

 private:
  double size_;
};

// A ground of the sheet colour with continuous corners.
class SheetGround : public QWidget {
 public:
  SheetGround() = default;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the rounded path is filled, so whatever lies behind the widget shows at its corners.
    painter.fillPath(KitShape::rounded(QRectF(rect()), Radius::xl).path(),
                     qColor(Brand::raisedColor));
  }
};

// The primary style around the play symbol and its word.
class PlayButton : public PrimaryButton {
 public:
  // The base gets an empty title because the word is drawn here beside the symbol. That leaves
  // nothing to derive an accessible name from, so it is set by hand.
  explicit PlayButton(PrimaryButtonStyle look) : PrimaryButton(QString(), look) {
    setAccessibleName(QStringLiteral("Play"));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base paints first; called later, it would cover the symbol and the word with the
    // button's ground.
    PrimaryButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = qFont(look().font);
    const QString word = QStringLiteral("Play");
    const double symbol = 12;
    const double gap = 9;
    const double wordWidth = QFontMetricsF(font).horizontalAdvance(word);
    // Symbol, gap and word are centred as one group. With a word 30 wide the total is 12 + 9 + 30
    // = 51, so in a button 120 wide the symbol starts at 34.5 and the word at 55.5.
    const double total = symbol + gap + wordWidth;
    const double x = (width() - total) / 2;
    painter.setPen(qColor(Brand::canvasColor));
    Symbols::draw(painter, "play.fill", QRectF(x, 0, symbol, height()), symbol);
    painter.setFont(font);
    // The one extra unit of width is slack, as Qt clips text to its rectangle and the measured
    // advance may be fractional.
    painter.drawText(QRectF(x + symbol + gap, 0, wordWidth + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word);
  }
};

QWidget* captioned(QWidget* control, const std::string& caption) {
  QWidget* row = stack(QBoxLayout::LeftToRight, 12);
  add(row, control, Qt::AlignVCenter);
  add(row, text(caption, textStyle(standard(12), ash)), Qt::AlignVCenter);
  // The stretch takes the spare width, so the control and its caption stay together at the leading
  // edge.
  box(row)->addStretch(1);
  return row;
}

QuietButton* quiet(const std::string& title, QuietButtonStyle look) {
  return new QuietButton(QString::fromStdString(title), look);
}

// For buttons that show a symbol and no title. The name is the only text assistive tools can read,
// so it should say what the button does.
QuietButton* quietSymbol(const char* symbol, double size, double height, const char* name) {
  auto* button = new QuietButton(QString(), QuietButtonStyle{true, height, false, false});
  button->setSymbol(QString::fromLatin1(symbol), size);
  button->setAccessibleName(QString::fromLatin1(name));
  return button;
}

}  // namespace

const std::array<ComponentGallery::Swatch, 9>& ComponentGallery::swatches() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid. The count is part of the type here and in the header, so adding an entry means raising
  // it in both.
  static const std::array<Swatch, 9> list{{
      {"parchment", Brand::creamColor, "primary"},
      {"stone", Brand::stoneColor, "secondary"},
      {"ash", Color::ash, "tertiary"},
      {"garnetText", Color::danger, "errors"},
      {"vine", Brand::vineColor, "playing, success"},
      {"foil", Color::foil, "changed markers"},
      {"garnetLit", Brand::garnetLitColor, "dots, ≥ 14 pt bold"},
      {"smoke", Brand::smokeColor, "decorative only"},
      {"garnet", Brand::garnetColor, "marks, never text"},
  }};
  return list;
}

std::string ComponentGallery::hexLabel(BrandColor color) {
  char label[16];
  // The mask drops anything above the low 24 bits, which keeps the label at six digits, and the
  // zero padding keeps short values that long: 0xFF gives "#0000FF". With the hash and the
  // terminator that is 8 of the 16 bytes.
  std::snprintf(label, sizeof label, "#%06X", static_cast<unsigned>(color.hex & 0xFFFFFFu));
  return label;
}

// The order of the suffixes is fixed, so with both on the result is "Components, Increase
// Contrast, Reduce Motion".
std::string ComponentGallery::heading(bool highContrast, bool reduceMotion) {
  std::string heading = "Components";
  if (highContrast) heading += ", Increase Contrast";
  if (reduceMotion) heading += ", Reduce Motion";
  return heading;
}

std::string ComponentGallery::unpackingText(bool reduceMotion) {
  return reduceMotion ? "Unpacking the engine…" : "Unpacking the engine";
}

ComponentGallery::ComponentGallery(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  // Must come before the tip card is built, because its callbacks use the preferences without
  // checking for null.
  if (!inputs_.preferences) inputs_.preferences = std::make_shared<UIPreferencesStandIn>();
  setAccessibleName(QStringLiteral("Components"));

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(sideMargin, topMargin, sideMargin, bottomMargin);
  page->setSpacing(24);

  auto* title = new QHBoxLayout;
  title->setContentsMargins(titleInset, 0, 0, 0);
  title->setSpacing(0);
  title->addWidget(new Wordmark, 0, Qt::AlignBottom);
  title->addStretch(1);
  // Starts empty; refreshLooks writes the text once the whole page exists.
  heading_ = text({}, textStyle(standard(13), ash));
  title->addWidget(heading_, 0, Qt::AlignBottom);
  page->addLayout(title);

  auto* columnRow = new QHBoxLayout;
  columnRow->setSpacing(columnGap);
  page->addLayout(columnRow);
  // Takes the spare height, so the columns stay under the title instead of spreading down the
  // page.
  page->addStretch(1);

  // Grows columns_ and sections_ together, so the same index means the same column in both.
  const auto addColumn = [&] {
    QWidget* widget = stack(QBoxLayout::TopToBottom, 24);
    widget->setFixedWidth(columnWidth);
    columnRow->addWidget(widget, 0, Qt::AlignTop);
    columns_.push_back(widget);
    sections_.emplace_back();
    return widget;
  };
  // Makes a title with a body under it and returns the body for the samples. The spacing applies
  // only between samples; the gap between title and body stays 12.
  const auto addSection = [&](QWidget* into, const std::string& name, int spacing = 12) {
    QWidget* whole = stack(QBoxLayout::TopToBottom, 12);
    add(whole, text(name, textStyle(standard(13, FontWeight::semibold), parchment)));
    QWidget* body = stack(QBoxLayout::TopToBottom, spacing);
    body->setAccessibleName(QString::fromStdString(name));
    // Added without an alignment, unlike the title, so the body fills the column's width.
    box(whole)->addWidget(body);
    box(into)->addWidget(whole);
    // Records the section under the newest column, whatever widget was passed in. All sections of
    // a column must therefore be added before the next addColumn call, or the lookup lists them
    // under the wrong one.
    sections_.back().emplace_back(name, body);
    return body;
  };

  // Column 1: the mark and the ladder of type.
  QWidget* first = addColumn();
  {
    QWidget* marks = addSection(first, "Mark");
    QWidget* row = stack(QBoxLayout::LeftToRight, 24);
    auto* mark = new DodMark(false);
    // The width follows from the height of 45, so the aspect is height over width: an aspect of
    // 1.5 would give 30. Rounding is needed because widgets have whole sizes.
    mark->setFixedSize(static_cast<int>(std::lround(45 / DodGeometry::aspect)), 45);
    mark->setAccessibleName(QString::fromStdString(std::string(Brand::name)));
    add(row, mark, Qt::AlignBottom);
    add(row, new TemplateMark(32), Qt::AlignBottom);
    add(row, new TemplateMark(16), Qt::AlignBottom);
    add(row, new Wordmark, Qt::AlignBottom);
    add(marks, row);

    QWidget* type = addSection(first, "Type", 10);
    TextStyle display = textStyle(serif(54, FontWeight::bold), parchment);
    display.tracking = -1.2;
    TextStyle body = textStyle(standard(14), BrandColor::fromHex(parchment.hex, 0.84));
    body.lineSpacing = 3.5;
    TextStyle log = textStyle(Font::code, ash);
    log.monospacedDigits = true;
    for (auto [words, look] : std::vector<std::pair<std::string, TextStyle>>{
             {"Overwatch", display},
             {"Starting Overwatch", textStyle(serif(34, FontWeight::semibold), parchment)},
             {"Your Games", textStyle(serif(22, FontWeight::semibold), parchment)},
             {"Battle.net", textStyle(serif(15, FontWeight::semibold), parchment)},
             {"Raw mouse, and shaders prepared before the match.", body},
             {"Open Steam", textStyle(standard(13), parchment)},
             {"Already installed in CrossOver",
              textStyle(standard(13, FontWeight::medium), parchment)},
             {"Steam starts the game.", textStyle(standard(12), stone)},
             {"Changed", textStyle(standard(11.5, FontWeight::medium), Color::foil)},
             {"steam-installer.log, 1:04:09", log},
         }) {
      TextBlock* sample = text(words, look);
      // add leaves an item at its own width, so each sample is held to the column's 300 here.
      sample->setFixedWidth(columnWidth);
      add(type, sample);
    }
  }

  // Column 2: the text colours, status tags and progress.
  QWidget* second = addColumn();
  {
    QWidget* colours = addSection(second, "Text colors", 6);
    for (const Swatch& swatch : swatches()) {
      QWidget* row = stack(QBoxLayout::LeftToRight, 10);
      add(row, new SwatchDot(swatch.color), Qt::AlignVCenter);
      TextBlock* name =
          text(std::string(swatch.name), textStyle(standard(13, FontWeight::medium), swatch.color));
      // A shared width makes the hex labels after the names line up from row to row.
      name->setFixedWidth(92);
      add(row, name, Qt::AlignVCenter);
      add(row, text(hexLabel(swatch.color), textStyle(Font::code, ash)), Qt::AlignVCenter);
      TextStyle note = textStyle(standard(12), stone);
      note.maxLines = 1;
      add(row, text(std::string(swatch.note), note), Qt::AlignVCenter);
      box(row)->addStretch(1);
      add(colours, row);
    }

    QWidget* status = addSection(second, "Status", 10);
    using Mark = StatusTag::Mark;
    const FontToken storeFont = standard(12.5, FontWeight::medium);
    add(status, new StatusTag("Tuned", Brand::garnetLitColor, Mark::filled));
    add(status, new StatusTag("Supported", Brand::vineColor, Mark::filled));
    add(status, new StatusTag("Preview", Brand::stoneColor, Mark::half));
    add(status, new StatusTag("Playing for 25 min", Brand::vineColor, Mark::filled));
    add(status, new StatusTag("Steam", Brand::creamColor, Mark::filled, storeFont));
    add(status, new StatusTag("Battle.net", Brand::stoneColor, Mark::outline, storeFont));
    add(status, new StatusTag("Needs attention", Color::danger, Mark::filled));
    QWidget* tags = stack(QBoxLayout::LeftToRight, 12);
    add(tags, new ChangedTag(), Qt::AlignVCenter);
    add(tags, new ExperimentalTag(TextStep::caption), Qt::AlignVCenter);
    add(status, tags);
    auto* scope = new ScopeTag(SettingScope::bottle(BottleID::steam()));
    scope->setFixedWidth(columnWidth);
    add(status, scope);

    QWidget* progress = addSection(second, "Progress", 9);
    // The fraction and the 40% in the caption below are separate values and have to be changed
    // together.
    auto* known = new ProgressLine(0.4);
    known->setFixedWidth(260);
    add(progress, known);
    add(progress, text("Setting up Steam, 40%", textStyle(standard(12), stone)));
    // Made without a fraction, this is the sweeping form. Its caption depends on Reduce Motion, so
    // that label starts empty and is filled by refreshLooks.
    auto* sweeping = new ProgressLine();
    sweeping->setFixedWidth(260);
    add(progress, sweeping);
    unpacking_ = text({}, textStyle(standard(12), stone));
    add(progress, unpacking_);
    QWidget* times = stack(QBoxLayout::LeftToRight, 16);
    // Both times count up to the fixed clock, so the page looks the same whenever it is drawn. The
    // first shows 42 seconds; the second covers the hour range, as 3849 seconds is 1 hour, 4
    // minutes and 9 seconds.
    add(times, new ElapsedTime(inputs_.now.adding(-42), inputs_.now), Qt::AlignVCenter);
    add(times, new ElapsedTime(inputs_.now.adding(-3849), inputs_.now), Qt::AlignVCenter);
    add(progress, times);
  }

  // Column 3: the buttons in their forced looks, a store's text actions and sheet chrome.
  QWidget* third = addColumn();
  {
    QWidget* primary = addSection(third, "Primary");
    add(primary, captioned(new PlayButton({}), "normal"));
    // In these style lists the third flag forces focus and the fourth forces hover, so both looks
    // appear without a pointer or keyboard. The quiet buttons below use the same two places.
    add(primary, captioned(new PlayButton({false, false, false, true}), "hover"));
    add(primary, captioned(new PlayButton({false, false, true, false}), "focused"));
    auto* downloading = new PrimaryButton(QStringLiteral("Downloading 34%"));
    // Disabled is the widget's real state, not a style flag, so the button also ignores clicks.
    downloading->setEnabled(false);
    add(primary, captioned(downloading, "disabled"));

    QWidget* quietRows = addSection(third, "Quiet");
    const double tall = QuietButtonStyle::defaultHeight;
    QWidget* one = stack(QBoxLayout::LeftToRight, 12);
    add(one, quiet("Cancel", {false, tall, false, false}), Qt::AlignVCenter);
    add(one, quiet("Hover", {false, tall, false, true}), Qt::AlignVCenter);
    add(one, quiet("Focused", {false, tall, true, false}), Qt::AlignVCenter);
    add(quietRows, one);
    QWidget* two = stack(QBoxLayout::LeftToRight, 12);
    // The symbol table has no ellipsis; the character draws the same three dots.
    QuietButton* more = quiet("…", {true, tall, false, false});
    more->setAccessibleName(QStringLiteral("More"));
    add(two, more, Qt::AlignVCenter);
    QuietButton* bring = quiet("Bring It Over", {false, tall, false, false});
    bring->setEnabled(false);
    add(two, bring, Qt::AlignVCenter);
    add(two, quiet("Try Again", {false, 32, false, false}), Qt::AlignVCenter);
    add(two, quietSymbol("questionmark", 12, 32, "Help"), Qt::AlignVCenter);
    add(quietRows, two);

    QWidget* actions = addSection(third, "Text actions");
    auto* popover = new SheetGround;
    popover->setFixedWidth(250);
    auto* list = new QVBoxLayout(popover);
    list->setContentsMargins(18, 18, 18, 18);
    list->setSpacing(4);
    list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    list->addWidget(text("Steam", textStyle(serif(15, FontWeight::semibold), parchment)));
    // The spacers come on top of the list's own spacing, and the larger one further down sets the
    // actions apart from the title and its status line.
    list->addSpacing(2);
    list->addWidget(text("Open", textStyle(standard(12), stone)));
    list->addSpacing(8);
    // Each of the four buttons has at most one flag set, so every look is seen by itself and the
    // first one is the plain case.
    list->addWidget(
        new TextActionButton(QStringLiteral("Bring to Front"), false, false, false, nothing));
    list->addWidget(new TextActionButton(QStringLiteral("Show Logs"), false, false, true, nothing));
    list->addWidget(new TextActionButton(QString::fromStdString("Show in the file manager"), false,
                                         true, false, nothing));
    list->addWidget(new TextActionButton(QStringLiteral("Quit Steam and Its Games…"), true, false,
                                         false, nothing));
    add(actions, popover);

    QWidget* chrome = addSection(third, "Sheet chrome");
    auto* sheet = new SheetGround;
    sheet->setFixedWidth(300);
    auto* sheetColumn = new QVBoxLayout(sheet);
    // Zero margins and spacing let the header and footer meet and reach the edges of the sheet.
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    sheetColumn->setSpacing(0);
    sheetColumn->addWidget(new SheetHeader(
        "Hades",
        {.cover = nullptr, .detail = new StatusTag("Untested", stone, StatusTag::Mark::outline)}));
    PlainButton::Look resetLook;
    resetLook.font = standard(12);
    resetLook.color = stone;
    // No action is connected to this button or to Done; they are here for their looks.
    auto* reset = new PlainButton(
        QString::fromStdString(localized("Reset to %@’s Settings", "Puts a game's settings back",
                                         {std::string(Brand::name)})),
        resetLook);
    sheetColumn->addWidget(new SheetFooter(reset, quiet("Done", {false, 32, false, false})));
    add(chrome, sheet);
  }

  // Column 4: details, notices and the issue card.
  QWidget* fourth = addColumn();
  {
    QWidget* details = addSection(fourth, "Details");
    auto* detailList = new DetailList({
        LabelRow{.label = localized("Renderer"),
                 .value = "DirectX 11 → Wine’s OpenGL renderer",
                 .help = {}},
        LabelRow{.label = localized("Mouse"), .value = FactsRows::mouseLine(true), .help = {}},
        LabelRow{.label = localized("Store"), .value = "Battle.net", .help = {}},
        LabelRow{.label = localized("Status"), .value = localized("Installed"), .help = {}},
    });
    detailList->setFixedWidth(columnWidth);
    add(details, detailList);

    QWidget* notices = addSection(fourth, "Notice and tip");
    // The two notices cover opposite forms: this one has an action and no way to dismiss it, while
    // the next can be dismissed and has no action.
    auto* info = new Notice({.title = "Already installed in CrossOver",
                             .message = "Bring it over instead of downloading it again. The copy "
                                        "shares the game’s data and takes no extra space.",
                             .tone = Notice::Tone::info,
                             .actionTitle = "Bring It Over",
                             .action = nothing,
                             .onDismiss = {},
                             .forceFocused = false});
    info->setFixedWidth(columnWidth);
    add(notices, info);
    auto* warning = new Notice({.title = "Fullscreen size",
                                .message = "Leaves black bars on this display.",
                                .tone = Notice::Tone::warning,
                                .actionTitle = std::nullopt,
                                .action = {},
                                .onDismiss = nothing,
                                .forceFocused = false});
    warning->setFixedWidth(columnWidth);
    add(notices, warning);
    // Closing it hides it in the gallery's own preferences, never the player's.
    const std::shared_ptr<UIPreferences> preferences = inputs_.preferences;
    auto* tip = new TipCard(
        GameTip{.id = "components-tip",
                .text = "Play Workshop code 929PJ from Custom Games for 5 to 10 minutes before "
                        "you queue.",
                .code = "929PJ",
                .credit = "Shader warm-up by u/" + std::string(tipAuthor)},
        TipDismissal{
            [preferences](const std::string& id) { return preferences->isTipDismissed(id); },
            [preferences](const std::string& id) { preferences->dismissTip(id); }},
        PageCardSurface::raised);
    tip->setFixedWidth(columnWidth);
    add(notices, tip);

    QWidget* issueSection = addSection(fourth, "Issue");
    // Static, so the catalogue is built once and shared by all galleries.
    static const IssueTexts catalogue;
    IssueContext context;
    context.store = Store::steam;
    // The wording comes from the catalogue for this code and store, so the sample follows the real
    // texts. The log name is then set by hand to give the card a log to offer.
    Issue issue = catalogue.issue(IssueCode::environmentFailed, std::nullopt, context);
    issue.log = "steam-wineboot.log";
    // The issue is moved into the card's inputs and must not be used after this. The fields have
    // to stay in the order of their declaration, as designated initializers require.
    auto* card = new IssueView(IssueView::Inputs{.issue = std::move(issue),
                                                 .compact = false,
                                                 .showDetails = false,
                                                 .forceFocused = false,
                                                 .onRecover = nothing,
                                                 .onDismiss = nothing,
                                                 .onShowLog = nothing,
                                                 .onHelp = {},
                                                 .onSendDiagnostics = nothing,
                                                 .changes = std::nullopt,
                                                 .onFix = {}},
                               nullptr, [](const std::string&) {});
    card->setFixedWidth(columnWidth);
    add(issueSection, card);
  }

  // Takes the width left beside the columns. Four columns of 300, three gaps of 36 and two margins
  // of 56 make 1420, so at the preferred width of 1440 this is 20.
  columnRow->addStretch(1);
  // Added only after all sections are in place; a section added later would land below the
  // stretch, at the bottom of its column.
  for (QWidget* each : columns_) box(each)->addStretch(1);
  // Comes last because it writes to both labels through their pointers, which are null until the
  // columns are built.
  refreshLooks();
}

// The stored widget pointers own nothing. The widgets are descendants of this page, and QWidget
// deletes them with it.
ComponentGallery::~ComponentGallery() = default;

// Titles come back in the order the sections were added. A column without sections would still
// give an empty list, so positions match columns().
std::vector<std::vector<std::string>> ComponentGallery::sectionTitles() const {
  std::vector<std::vector<std::string>> titles;
  for (const auto& column : sections_) {
    titles.emplace_back();
    for (const auto& [title, body] : column) titles.back().push_back(title);
  }
  return titles;
}

// The match is exact and the first one in column order wins, so a repeated title would hide the
// later section.
QWidget* ComponentGallery::section(const std::string& title) const {
  for (const auto& column : sections_)
    for (const auto& [name, body] : column)
      if (name == title) return body;
  return nullptr;
}

QString ComponentGallery::headingText() const { return QString::fromStdString(heading_->text()); }

QString ComponentGallery::unpackingCaption() const {
  return QString::fromStdString(unpacking_->text());
}

// Reads the environment through this widget and rewrites both labels, so it can be called any
// number of times. The accessible name is set again because it was made from the empty starting
// text.
void ComponentGallery::refreshLooks() {
  const Environment environment = Environment::of(this);
  heading_->setText(heading(environment.highContrast(), environment.reduceMotion()));
  heading_->setAccessibleName(QString::fromStdString(heading_->text()));
  unpacking_->setText(unpackingText(environment.reduceMotion()));
}

bool ComponentGallery::event(QEvent* event) {
  // The labels are updated before the event goes on, and every event still reaches QWidget, so its
  // own handling is not cut short.
  if (event->type() == Environment::changedEvent()) refreshLooks();
  return QWidget::event(event);
}

}  // namespace ombrel
