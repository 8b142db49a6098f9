/*
 * Builds the Help window: a sidebar with a search field and a list of topics, and beside it the
 * open topic or a start page. What is shown follows from the catalogue, topicID_ and query_;
 * buildList and buildPage each make a whole new content widget from them and retire the old one.
 * Typing goes through search(), which rebuilds the list alone, while openTopic() rebuilds list and
 * page. buildList also records the listed topics' ids in listed_, in row order, and the result
 * line and the Return key rely on it. Links, settings and recovery actions leave the window
 * through the callbacks in its inputs.
 */
#include "ui/settings/help_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/issue_texts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"
#include "ui/kit/inline_markdown.h"
#include "ui/settings/settings_sidebar.h"

namespace ombrel {

namespace {

constexpr int sidebarWidth = 264;

QLabel* plainLabel(const std::string& text, const FontToken& font, BrandColor color,
                   QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  // Without this QLabel guesses the format, and a text that looks like markup would be rendered
  // instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(qFont(font));
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, qColor(color));
  label->setPalette(colours);
  return label;
}

// A recovery without a title gives an empty string, which buildPage takes as the sign to leave the
// action out. What is neither a recovery nor a setting is the export of diagnostics.
std::string actionTitle(const HelpAction& action) {
  if (const auto* recovery = std::get_if<HelpAction::RecoveryAction>(&action.value))
    return IssueTexts::recoveryTitle(recovery->recovery).value_or(std::string());
  if (const auto* setting = std::get_if<HelpAction::Setting>(&action.value))
    return setting->link.openTitle();
  return localized("Export Diagnostics…");
}

// The search text: Escape clears a typed text, and reaches the window when there is none.
// Its capsule draws the focus, so it tells the capsule when the keys come and go.
class SearchEdit final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

  bool event(QEvent* event) override {
    // With a text, Escape is the field's own, before the window's shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride && !text().isEmpty() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Accepting the override makes Qt deliver Escape as an ordinary key press, which
      // keyPressEvent below turns into a clear. Left unaccepted, the key would fire the window's
      // shortcut and close Help with the search still typed.
      event->accept();
      return true;
    }
    return QLineEdit::event(event);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The condition matches the one in event(). If only the override were accepted for an empty
    // field, Escape would neither clear anything nor close the window.
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
      clear();
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // The border is painted by the parent from edit_->hasFocus(), and a repaint of the line edit
    // alone would not redraw it.
    if (parentWidget()) parentWidget()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    if (parentWidget()) parentWidget()->update();
  }
};

// A symbol drawn at a size in the text's tertiary colour.
class SearchSymbol final : public QAbstractButton {
 public:
  SearchSymbol(std::string_view name, double size, QWidget* parent)
      : QAbstractButton(parent), name_(name), size_(size) {
    // Clicking the clear button leaves the keyboard focus in the text field, so typing can go on
    // at once. Tab passes the symbols by as well.
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The contrast is read at each paint, so the symbol keeps no colour that could go stale.
    painter.setPen(qColor(TextLevel::tertiaryColor(Environment::of(this).highContrast())));
    Symbols::draw(painter, name_, QRectF(rect()), size_);
  }

 private:
  // A view, not a copy: the characters must outlive the button. The string literals passed by
  // HelpSearchField do.
  std::string_view name_;
  double size_;
};

// The rule above a topic's web link: the hairline of the window's contrast, following it when
// the contrast changes. Its colour is its palette's window colour.
class HelpDivider final : public QWidget {
 public:
  explicit HelpDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("helpDivider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets the first colour, so the palette is right before an event arrives.
    follow();
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == Environment::changedEvent() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
      follow();
    return QWidget::event(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
  }

 private:
  // Only the palette and a repaint.
  void follow() {
    const QColor colour = qColor(Color::hairline(false, Environment::of(this).highContrast()));
    // Nothing is done when the colour is already in place, so being shown again costs no palette
    // change and no repaint.
    if (palette().color(QPalette::Window) == colour) return;
    QPalette shown = palette();
    shown.setColor(QPalette::Window, colour);
    setPalette(shown);
    update();
  }
};

// The row's layout and heightForWidth() both use these three values. A margin changed in one place
// only would cut the text off or leave a gap.
constexpr int rowPadding = int(Space::s);
constexpr int rowInset = 6;
constexpr int rowSpacing = 2;

// The window's and the start page's title.
std::string helpTitle() {
  return localized("%@ Help", "The Help window's title", {std::string(Brand::name)});
}

}  // namespace

// ---- A row of the list.

HelpTopicRow::HelpTopicRow(const std::string& title, const std::optional<std::string>& detail,
                           QWidget* parent)
    : KitButton(parent) {
  // The button's own text is not painted, as paintEvent draws just the ground and the bar; title_
  // shows the words.
  setText(QString::fromStdString(title));
  setAccessibleName(QString::fromStdString(title));
  setFocusPolicy(Qt::StrongFocus);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Makes the layout ask heightForWidth(), so a title that wraps gets a taller row.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  title_ = new TextBlock(title, {.font = FontToken::from(Brand::bodyFont)}, this);
  // The text blocks cover most of the row. Letting the mouse through them means that clicks and
  // hovering reach the button underneath.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (detail) {
    detail_ = new TextBlock(*detail, {.font = FontToken::from(Brand::smallFont),
                                      .level = TextLevel::tertiary, .maxLines = 1},
                            this);
    detail_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleDescription(QString::fromStdString(*detail));
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(rowPadding, rowInset, rowPadding, rowInset);
  column->setSpacing(rowSpacing);
  column->addWidget(title_);
  if (detail_) column->addWidget(detail_);
  // Gives the title its first colour; it has to come after title_ is made, since restyle() uses it
  // unchecked.
  restyle();
}

void HelpTopicRow::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  restyle();
  update();
}

void HelpTopicRow::restyle() {
  TextStyle style = title_->style();
  // Selection wins over hovering: an open topic stays at full strength under the pointer, another
  // rises from 0.8 to 0.95.
  const double opacity = selected_ ? 1 : hovering() ? 0.95 : 0.8;
  style.color = BrandColor::fromHex(Brand::creamColor.hex, opacity);
  title_->setStyle(style);
}

void HelpTopicRow::enterEvent(QEnterEvent* event) {
  // The base class handles the event first, because restyle() then asks hovering() for the result.
  // The same order holds on leaving.
  KitButton::enterEvent(event);
  restyle();
}

void HelpTopicRow::leaveEvent(QEvent* event) {
  KitButton::leaveEvent(event);
  restyle();
}

int HelpTopicRow::heightForWidth(int width) const {
  // With a title 20 high and a detail 16 high the row is 2 * 6 + 20 + 2 + 16 = 50. The lower bound
  // of 1 keeps the text width positive when the row is narrower than its padding.
  int height = 2 * rowInset + title_->heightForWidth(std::max(1, width - 2 * rowPadding));
  if (detail_) height += rowSpacing + detail_->heightForWidth(std::max(1, width - 2 * rowPadding));
  return height;
}

QSize HelpTopicRow::sizeHint() const {
  // The sidebar's width less the list's inset on both sides: 264 - 2 * 8 = 248. The number repeats
  // sidebarWidth and has to move with it.
  const int width = 264 - 2 * int(Space::xs);
  return {width, heightForWidth(width)};
}

QSize HelpTopicRow::minimumSizeHint() const { return {80, heightForWidth(80)}; }

void HelpTopicRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF area(rect());
  if (selected_ || state().hover) {
    // A selected row keeps its raised ground under the pointer; the faint tint is for hovering
    // over the others.
    painter.setBrush(selected_ ? qColor(Brand::raisedColor) : qColor(Brand::creamColor, 0.04));
    painter.drawRoundedRect(area, Radius::m, Radius::m);
  }
  if (selected_) {
    const bool contrast = environment().highContrast();
    painter.setBrush(qColor(contrast ? Color::danger : Brand::garnetColor));
    // The bar is 2 wide and leaves out rowInset at both ends, so a row 50 high gets a bar 38 high.
    painter.drawRect(QRectF(area.left(), area.top() + rowInset, 2, area.height() - 2 * rowInset));
  }
}

// ---- The search capsule.

HelpSearchField::HelpSearchField(QWidget* parent) : QWidget(parent) {
  setFixedHeight(fieldHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(int(Space::s), 0, int(Space::s), 0);
  row->setSpacing(int(Space::xs));
  auto* glyph = new SearchSymbol("magnifyingglass", 12, this);
  glyph->setFixedSize(14, 14);
  // A press on the glyph falls through to the field instead of being swallowed by a button that
  // does nothing.
  glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  glyph->setAccessibleName({});
  row->addWidget(glyph, 0, Qt::AlignVCenter);
  edit_ = new SearchEdit(this);
  // The capsule is drawn by this widget's paintEvent, so the line edit must not add a frame of its
  // own.
  edit_->setFrame(false);
  edit_->setFont(qFont(FontToken::from(Brand::bodyFont)));
  const QString prompt = QString::fromStdString(localized("Search Help"));
  edit_->setPlaceholderText(prompt);
  edit_->setAccessibleName(prompt);
  row->addWidget(edit_, 1, Qt::AlignVCenter);
  colourText();
  auto* clear = new SearchSymbol("xmark.circle.fill", 12, this);
  clear->setFixedSize(18, 18);
  clear->setCursor(Qt::ArrowCursor);
  const QString clearTitle = QString::fromStdString(localized("Clear Search"));
  clear->setToolTip(clearTitle);
  clear->setAccessibleName(clearTitle);
  // textChanged comes only with a change, so the state for the empty field at the start has to be
  // set by hand.
  clear->hide();
  clear_ = clear;
  row->addWidget(clear_, 0, Qt::AlignVCenter);
  // Clearing the text emits textChanged, which hides this button again and, through the window's
  // connection, brings the full list back.
  QObject::connect(clear_, &QAbstractButton::clicked, edit_, [this] { edit_->clear(); });
  // The text as typed, spaces too: a field of spaces can be cleared.
  QObject::connect(edit_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
}

// Focus is read from the line edit, since the capsule itself is not what the keys go to.
QColor HelpSearchField::borderColor() const {
  if (edit_->hasFocus()) return qColor(Brand::creamColor, 0.35);
  return qColor(Color::hairline(true, Environment::of(this).highContrast()));
}

QSize HelpSearchField::sizeHint() const { return {232, fieldHeight}; }

void HelpSearchField::colourText() {
  const bool contrast = Environment::of(this).highContrast();
  QPalette colours = edit_->palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  colours.setColor(QPalette::PlaceholderText, qColor(TextLevel::tertiaryColor(contrast)));
  // This runs from paintEvent. Setting a palette can ask for a new paint, so it is set only when a
  // colour differs; otherwise painting could keep itself going.
  if (colours != edit_->palette()) edit_->setPalette(colours);
}

void HelpSearchField::paintEvent(QPaintEvent*) {
  // The colours follow the look in force, so a change of contrast shows at the next paint.
  colourText();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen 1 wide is centred on its path, so moving the path in by half a pixel keeps the line
  // sharp and inside the widget. A field 30 high gives a capsule 29 high with a radius of 14.5.
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = capsule.height() / 2;
  painter.setPen(QPen(borderColor(), 1));
  painter.setBrush(qColor(Brand::canvasColor, 0.72));
  painter.drawRoundedRect(capsule, radius, radius);
}

namespace {

// For " ab " the first kept character is at 1 and the last at 2, so two characters are taken from
// 1. A blank text returns early, because substr() would throw on a start of npos.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Counts windows, not show events: each window's counted_ flag lets it add itself once and take
// itself off once.
int showingHelpWindows = 0;

}  // namespace

// ---- Text.

HelpText::HelpText(const std::string& markdown, double fontSize, QWidget* parent)
    : QTextBrowser(parent) {
  // With both switched off a click only emits anchorClicked, and the window's handleLink decides
  // what becomes of the address.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  // No scroll bars are needed, as resizeEvent makes the widget as tall as its text; the page
  // around it does the scrolling.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                          Qt::LinksAccessibleByKeyboard);
  viewport()->setAutoFillBackground(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  // QTextDocument has a margin by default, which would set this text in from the plain labels
  // above and below it.
  document()->setDocumentMargin(0);
  InlineMarkdown::fill(*document(), markdown, fontSize);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  setAccessibleName(QString::fromStdString(InlineMarkdown::plainText(markdown)));
}

int HelpText::heightForWidth(int width) const {
  // Measured on a clone, so the shown document keeps its own width.
  std::unique_ptr<QTextDocument> measured(document()->clone());
  measured->setTextWidth(width);
  // Rounded up with 2 to spare: a text laid out 41.2 high asks for 44.
  return int(std::ceil(measured->size().height())) + 2;
}

// Before the first layout there may be no width to measure with, so 400 stands in for it.
QSize HelpText::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

void HelpText::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  const int wanted = heightForWidth(width());
  // Fixing the height causes another resize event. The width is the same then, so the wanted
  // height is met and the chain ends here.
  if (height() != wanted) setFixedHeight(wanted);
}

// ---- The window.

HelpWindow::HelpWindow(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
  setWindowTitle(QString::fromStdString(helpTitle()));
  setMinimumSize(680, 440);
  // The dark ground whatever look the application has.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, qColor(Brand::canvasColor));
  colours.setColor(QPalette::Base, qColor(Brand::canvasColor));
  colours.setColor(QPalette::WindowText, qColor(Brand::creamColor));
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  colours.setColor(QPalette::ButtonText, qColor(Brand::creamColor));
  setPalette(colours);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The page's heading comes first, so that it is the window's first text.
  heading_ = plainLabel(helpTitle(), FontToken{22, FontWeight::semibold, FontDesign::serif},
                        Brand::creamColor, this);
  heading_->setAccessibleName(QStringLiteral("Page title"));

  auto* sidebar = new SidebarGround(this);
  sidebar->setFixedWidth(sidebarWidth);
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(0, 0, 1, 0);
  side->setSpacing(0);
  search_ = new HelpSearchField(sidebar);
  // Fires for typing, for setText() and for clear() alike, so open() and the clear button reach
  // the search by the same path.
  QObject::connect(search_->edit(), &QLineEdit::textChanged, this,
                   [this](const QString& text) { search(text.toStdString()); });
  QObject::connect(search_->edit(), &QLineEdit::returnPressed, this,
                   [this] { openFirstResult(); });
  auto* field = new QVBoxLayout;
  field->setContentsMargins(int(Space::m), int(Space::m), int(Space::m), int(Space::s));
  field->addWidget(search_);
  side->addLayout(field);
  list_ = new QScrollArea(sidebar);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The sidebar's own ground shows through the list.
  list_->setAutoFillBackground(false);
  list_->viewport()->setAutoFillBackground(false);
  side->addWidget(list_, 1);
  layout->addWidget(sidebar);

  auto* detail = new QVBoxLayout;
  detail->setContentsMargins(32, 28, 16, 0);
  detail->setSpacing(int(Space::s));
  detail->addWidget(heading_);
  page_ = new QScrollArea(this);
  page_->setFrameShape(QFrame::NoFrame);
  page_->setWidgetResizable(true);
  page_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  detail->addWidget(page_, 1);
  layout->addLayout(detail, 1);

  // Escape closes the window from wherever its keys are; the search field keeps the first
  // one while it holds a text, to clear it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, this, [this] { close(); });

  // These come last, because they fill the list, the page and the heading made above.
  buildList();
  buildPage();
}

void HelpWindow::setCatalog(HelpCatalog catalog) {
  in_.catalog = std::move(catalog);
  // An open topic that the new catalogue lacks is closed, and the page goes back to the start
  // page. The query is kept, so a running search is done again on the new topics.
  if (topicID_ && !in_.catalog.topic(*topicID_)) topicID_.reset();
  buildList();
  buildPage();
}

// A topic id the catalogue doesn't know is treated like no topic: the call goes on to the query
// and the start page.
void HelpWindow::open(const std::optional<std::string>& topic,
                      const std::optional<std::string>& query) {
  // A topic wins over a search.
  if (topic && openTopic(*topic)) {
    // Clearing the field also runs search() with an empty text, which rebuilds the full list with
    // the opened topic's row selected.
    if (!searchField()->text().isEmpty()) searchField()->clear();
    return;
  }
  topicID_.reset();
  // Without a query the field keeps what was typed, and that text is the one searched for below.
  if (query) {
    searchField()->setText(QString::fromStdString(*query));
  }
  search(searchField()->text().toStdString());
  buildPage();
}

// An unknown id changes nothing and returns false, which open() relies on to fall back to the
// query.
bool HelpWindow::openTopic(const std::string& id) {
  if (!in_.catalog.topic(id)) return false;
  // The id is copied before the list is rebuilt. From openFirstResult it refers to an element of
  // listed_, which buildList clears, so the parameter must not be read after that.
  topicID_ = id;
  buildList();
  buildPage();
  scrollToOpenTopic();
  return true;
}

void HelpWindow::scrollToOpenTopic() {
  if (!topicID_) return;
  // Once the new list is laid out, its open row sits in the middle of the list.
  QPointer<HelpWindow> self(this);
  QTimer::singleShot(0, this, [self] {
    // Things may have changed by the time the timer fires, so the window, the open topic and the
    // list are all looked up afresh.
    if (!self || !self->topicID_ || !self->list_->widget()) return;
    QWidget* row = self->list_->widget()->findChild<QWidget*>(
        QString::fromStdString("topic:" + *self->topicID_));
    if (!row) return;
    // Forces any pending layout now; otherwise the row's position read on the next line could be
    // out of date.
    self->list_->widget()->layout()->activate();
    const int centre = row->mapTo(self->list_->widget(), QPoint(0, row->height() / 2)).y();
    // With the row's centre at 600 and a viewport 400 high the list scrolls to 600 - 200 = 400.
    // The scroll bar clamps the value, so a row near either end sits off the middle.
    self->list_->verticalScrollBar()->setValue(centre - self->list_->viewport()->height() / 2);
  });
}

void HelpWindow::search(const std::string& query) {
  // An unchanged query skips the rebuild, which keeps the list's scroll position. With an empty
  // list it is built anyway.
  if (query == query_ && !listed_.empty()) return;
  query_ = query;
  buildList();
}

bool HelpWindow::openFirstResult() {
  // With a blank query listed_ holds the whole catalogue, so without this test Return in an empty
  // field would open its first topic.
  if (query_.find_first_not_of(" \t\n") == std::string::npos || listed_.empty()) return false;
  return openTopic(listed_.front());
}

bool HelpWindow::handleLink(const std::string& address) {
  // Links to a settings row are tried first, as they are turned into an action for the application
  // instead of going to openURL. They count as handled even when no perform callback is set.
  if (const std::optional<SettingsRow> row = InlineMarkdown::settingsRow(address)) {
    if (in_.perform) in_.perform(HelpAction{HelpAction::Setting{SettingLink::settings(*row)}});
    return true;
  }
  // An address must start with https and also pass allowedLink(). Anything else is dropped, and
  // false tells the caller so.
  if (address.starts_with("https://") && InlineMarkdown::allowedLink(address)) {
    if (in_.openURL) in_.openURL(address);
    return true;
  }
  return false;
}

// Reads the count from listed_, so listed_ must hold the results of the current query before this
// is called.
std::string HelpWindow::resultLine() const {
  if (query_.find_first_not_of(" \t\n") == std::string::npos) return {};
  if (listed_.empty())
    return localized("Nothing in Help matches “%@”.", "", {trimmed(query_)});
  // The singular has a text of its own, so a translation doesn't have to bend the counted one.
  if (listed_.size() == 1) return localized("1 topic");
  return localized("%@ topics", "", {std::to_string(listed_.size())});
}

std::optional<std::string> HelpWindow::lead(const HelpTopic& topic) {
  std::string summary = trimmed(topic.summary);
  // A summary that merely repeats the first section would show the same paragraph twice. Both are
  // trimmed first, so a trailing line break doesn't hide the match.
  if (summary.empty() || (topic.what && summary == trimmed(*topic.what))) return std::nullopt;
  return summary;
}

std::string HelpWindow::siteName() {
  // Only the host is used, without scheme or path, because it is shown within a sentence such as
  // "Open this page on …". If the address yields no host, a plain phrase takes its place.
  const QString host = QUrl(QString::fromUtf8(Brand::site)).host(QUrl::FullyEncoded);
  return host.isEmpty() ? localized("the website") : host.toStdString();
}

bool HelpWindow::isShowing() { return showingHelpWindows > 0; }

HelpWindow::~HelpWindow() {
  // A window destroyed while showing gives its count back here, since the hideEvent override no
  // longer runs once the base class destructor has taken over.
  if (counted_) --showingHelpWindows;
}

void HelpWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events can come more than once for the same window, for example on its return from being
  // minimised, so the flag is checked first.
  if (!counted_) {
    counted_ = true;
    ++showingHelpWindows;
  }
  // With no topic open, the player is most likely about to search.
  if (!topicID_) searchField()->setFocus(Qt::OtherFocusReason);
  // The viewport may not have had its real height when the topic was opened, so the row is centred
  // again once the window shows.
  scrollToOpenTopic();
}

void HelpWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, as when the window is minimised. Such a
  // window still counts as showing; only a hide from the program takes it off.
  if (counted_ && !event->spontaneous()) {
    counted_ = false;
    --showingHelpWindows;
  }
}

std::vector<std::pair<std::string, std::string>> HelpWindow::sections(const HelpTopic& topic) {
  std::vector<std::pair<std::string, std::string>> made;
  // A topic with a code describes an issue and gets the headings of a problem; one without
  // describes how something works. Parts the topic lacks leave out their heading too.
  const bool issue = topic.code.has_value();
  if (topic.what) made.emplace_back(issue ? localized("What happened") : localized("What it does"),
                                    *topic.what);
  if (topic.fix) made.emplace_back(issue ? localized("The fix") : localized("How to use it"),
                                   *topic.fix);
  if (topic.write) made.emplace_back(localized("When to write to us"), *topic.write);
  return made;
}

std::vector<HelpTopicRow*> HelpWindow::rows() const {
  std::vector<HelpTopicRow*> found;
  // There is no content widget until the first buildList().
  if (!list_->widget()) return found;
  // The rows have no meta-object of their own, so they are told apart by their type.
  for (QWidget* child : list_->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (auto* row = dynamic_cast<HelpTopicRow*>(child)) found.push_back(row);
  return found;
}

void HelpWindow::buildList() {
  auto* body = new QWidget;
  auto* rows = new QVBoxLayout(body);
  // Rows sit 8 in from the sidebar's edges, their texts 16 further in with the headers'.
  const int inset = int(Space::xs);
  rows->setContentsMargins(inset, 0, inset, int(Space::m));
  rows->setSpacing(0);
  listed_.clear();
  // A query of blanks alone counts as no search, the same rule as in resultLine() and
  // openFirstResult().
  const bool searching = query_.find_first_not_of(" \t\n") != std::string::npos;
  const FontToken caption = FontToken::from(Brand::labelFont);
  const BrandColor tertiary = TextLevel::tertiaryColor(Environment::of(this).highContrast());
  auto addRow = [&](const HelpTopic& topic, const std::optional<std::string>& detail) {
    auto* row = new HelpTopicRow(topic.title, detail, body);
    row->setObjectName(QString::fromStdString("topic:" + topic.id));
    // With no topic open the optional is empty and equals no id, so no row is selected.
    row->setSelected(topicID_ == topic.id);
    // The id is captured by value, since a search result lives in a local vector that is gone when
    // the row is clicked.
    QObject::connect(row, &QAbstractButton::clicked, this,
                     [this, id = topic.id] { openTopic(id); });
    rows->addWidget(row);
    listed_.push_back(topic.id);
  };
  // A caption line of the list, 16 in from the sidebar's edges.
  auto addCaption = [&](const std::string& text, int top, const char* name) {
    auto* line = plainLabel(text, caption, tertiary, body);
    line->setObjectName(QString::fromLatin1(name));
    line->setContentsMargins(int(Space::m) - inset, top, int(Space::m) - inset, int(Space::xxs));
    rows->addWidget(line);
    return line;
  };
  if (searching) {
    const std::vector<HelpTopic> found = in_.catalog.search(query_);
    // The ids go in ahead of the rows because resultLine() counts them for the caption. addRow
    // then adds them again, so they are cleared in between: three hits would otherwise end as six
    // entries.
    for (const HelpTopic& topic : found) listed_.push_back(topic.id);
    if (!found.empty()) {
      addCaption(resultLine(), int(Space::xs), "resultCount");
      listed_.clear();
      for (const HelpTopic& topic : found) {
        // The group's title; a topic whose group the catalogue doesn't list shows none.
        std::optional<std::string> group;
        for (const HelpCatalog::Group& each : in_.catalog.groups)
          if (each.id == topic.group) group = each.title;
        addRow(topic, group);
      }
    } else {
      auto* nothing = new QWidget(body);
      nothing->setObjectName(QStringLiteral("noResult"));
      auto* stack = new QVBoxLayout(nothing);
      const int pad = int(Space::m) - inset;
      stack->setContentsMargins(pad, int(Space::m), pad, int(Space::m));
      stack->setSpacing(int(Space::s));
      stack->addWidget(plainLabel(resultLine(), FontToken::from(Brand::smallFont),
                                  Brand::stoneColor, nothing));
      // An empty result still offers a way on, to the support page on the website.
      auto* web = new TextActionButton(
          QString::fromStdString(localized("Open Help on %@", "", {siteName()})), false, false,
          false, {}, nothing);
      web->setObjectName(QStringLiteral("openHelpOnSite"));
      QObject::connect(web, &QAbstractButton::clicked, this, [this] {
        if (in_.openURL) in_.openURL(Brand::supportPage());
      });
      stack->addWidget(web, 0, Qt::AlignLeft);
      rows->addWidget(nothing);
    }
  } else {
    for (const HelpCatalog::Group& group : in_.catalog.groups) {
      // A group without topics would leave a header with nothing under it.
      if (group.topics.empty()) continue;
      QLabel* header = addCaption(group.title, int(Space::m), "groupHeader");
      header->setAccessibleDescription(QStringLiteral("heading"));
      for (const HelpTopic& topic : group.topics) addRow(topic, std::nullopt);
    }
  }
  rows->addStretch(1);
  // setWidget() deletes the widget it replaces at once. This often runs inside a click on one of
  // the old rows, so the old content is taken out first and deleted later, after that row's signal
  // has returned.
  QWidget* old = list_->takeWidget();
  list_->setWidget(body);
  // The scroll area gives its content a ground of its own; the sidebar's shows instead.
  body->setAutoFillBackground(false);
  if (old) old->deleteLater();
}

void HelpWindow::buildPage() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 24, 32);
  column->setSpacing(int(Space::s));
  auto addText = [&](const std::string& markdown, double size) {
    auto* text = new HelpText(markdown, size, body);
    text->setMaximumWidth(520);
    // The text opens no links itself, so without this connection the links in a topic would do
    // nothing.
    QObject::connect(text, &QTextBrowser::anchorClicked, this,
                     [this](const QUrl& url) { handleLink(url.toString().toStdString()); });
    column->addWidget(text);
  };
  // The topic is looked up anew at each build, so the page follows a replaced catalogue. No open
  // topic gives the start page.
  const std::optional<HelpTopic> topic = topicID_ ? in_.catalog.topic(*topicID_) : std::nullopt;
  if (!topic) {
    heading_->setText(QString::fromStdString(helpTitle()));
    auto* intro = plainLabel(
        localized("Every problem %@ can show and how to fix it, and how some of its settings "
                  "work. Help works without an internet connection, and the same pages are on "
                  "our website.",
                  "", {std::string(Brand::name)}),
        FontToken{14, FontWeight::regular, FontDesign::standard}, Brand::stoneColor, body);
    intro->setMaximumWidth(520);
    column->addWidget(intro);
    for (const HelpCatalog::Group& group : in_.catalog.groups) {
      // A group is its title and its first three topics, close together; groups stand apart.
      column->addSpacing(int(Space::l - Space::s));
      auto* stack = new QVBoxLayout;
      stack->setSpacing(int(Space::xxs));
      auto* title = plainLabel(group.title, FontToken{13, FontWeight::medium, FontDesign::standard},
                               Brand::creamColor, body);
      title->setContentsMargins(0, 0, 0, int(Space::xxs));
      stack->addWidget(title);
      // A group of five shows three links and "and 2 more in the list"; a group of three or fewer
      // shows all of them and no such line.
      const std::size_t shown = std::min<std::size_t>(3, group.topics.size());
      for (std::size_t i = 0; i < shown; ++i) {
        auto* link = new TextActionButton(QString::fromStdString(group.topics[i].title), false,
                                          false, false, {}, body);
        QObject::connect(link, &QAbstractButton::clicked, this,
                         [this, id = group.topics[i].id] { openTopic(id); });
        stack->addWidget(link, 0, Qt::AlignLeft);
      }
      if (group.topics.size() > shown)
        stack->addWidget(plainLabel(localized("and %@ more in the list", "",
                                              {std::to_string(group.topics.size() - shown)}),
                                    FontToken{12, FontWeight::regular, FontDesign::standard},
                                    Color::ash, body));
      column->addLayout(stack);
    }
  } else {
    // The heading stands outside the scrolled content and is not rebuilt with it, so both branches
    // have to set its text.
    heading_->setText(QString::fromStdString(topic->title));
    if (const std::optional<std::string> summary = lead(*topic)) addText(*summary, 14);
    for (const auto& [title, text] : sections(*topic)) {
      column->addSpacing(int(Space::s));
      column->addWidget(plainLabel(title, FontToken{13, FontWeight::medium, FontDesign::standard},
                                   Brand::creamColor, body));
      addText(text, 13);
    }
    if (!topic->actions.empty()) {
      auto* actions = new QHBoxLayout;
      actions->setSpacing(10);
      // The first action that has a title gets the prominent button. The flag drops only after a
      // button is made, so an action skipped for its empty title does not use up that place.
      bool first = true;
      for (const HelpAction& action : topic->actions) {
        const std::string title = actionTitle(action);
        if (title.empty()) continue;
        KitButton* button = nullptr;
        if (first) {
          PrimaryButtonStyle style;
          style.compact = true;
          button = new PrimaryButton(QString::fromStdString(title), style, body);
        } else {
          QuietButtonStyle quiet;
          quiet.height = 32;
          button = new QuietButton(QString::fromStdString(title), quiet, body);
        }
        first = false;
        // The action is copied into the handler, as the topic it belongs to is local to this
        // build.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, action] {
          if (in_.perform) in_.perform(action);
        });
        actions->addWidget(button);
      }
      // Takes up the rest of the line, so the buttons stay together at the leading edge at their
      // own width.
      actions->addStretch(1);
      column->addSpacing(int(Space::xs));
      column->addLayout(actions);
    }
    if (topic->webURL.starts_with("https://")) {
      auto* line = new HelpDivider(body);
      line->setMaximumWidth(520);
      // 32 above the rule and 12 under it, with the column's own 12 between its items.
      column->addSpacing(int(Space::xl - Space::s));
      column->addWidget(line);
      auto* web = new TextActionButton(
          QString::fromStdString(localized("Open this page on %@", "", {siteName()})), false,
          false, false, {}, body);
      web->setObjectName(QStringLiteral("openOnSite"));
      // Goes through handleLink like the links in the text, so the address has to pass
      // allowedLink() as well before it is opened.
      QObject::connect(web, &QAbstractButton::clicked, this,
                       [this, url = topic->webURL] { handleLink(url); });
      column->addWidget(web, 0, Qt::AlignLeft);
    }
  }
  column->addStretch(1);
  // The same careful swap as in buildList: the start page's links call openTopic, which lands here
  // while the clicked link is still sending its signal.
  QWidget* old = page_->takeWidget();
  page_->setWidget(body);
  if (old) old->deleteLater();
}

}  // namespace ombrel
