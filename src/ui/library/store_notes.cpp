/*
 * Looks up why a store cannot be set up and builds the widgets that say so: two inline notes, and
 * the sheet that holds an install back. A note takes its text once, in its constructor, and
 * afterwards reacts only to the environment's change event, which sends it through restyle() for
 * new colours. The sheet follows the view store instead: each view state passes through apply(),
 * which refills the same labels and buttons. Its cancel and confirm buttons call the functions
 * handed in and skip those that are empty.
 */
#include "ui/library/store_notes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/localizer.h"
#include "model/ports/issue_catalog.h"
#include "model/view/view_state.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

constexpr double warningSymbolSize = 10.5;

// The warning sign at the start of a note's first line; hidden from accessibility, as the
// note's own text says it.
class WarningSign : public QWidget {
 public:
  explicit WarningSign(QWidget* parent) : QWidget(parent) {
    // Fixed both ways, so a row gives its spare width to the text beside the sign and the sign
    // keeps its 13 by 16.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {13, 16}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(qColor(Color::foil));
    Symbols::draw(painter, "exclamationmark.triangle", QRectF(rect()), warningSymbolSize);
  }
};

// A warning has the foil colour at either contrast; highContrast only changes the tertiary colour
// of a plain note.
TextStyle noteStyle(bool warns, bool highContrast) {
  TextStyle style;
  style.font = FontToken{12, FontWeight::regular, FontDesign::standard};
  style.color = warns ? Color::foil : TextLevel::tertiaryColor(highContrast);
  return style;
}

}  // namespace

std::optional<Issue> blockingIssue(const StoreItem& item, const IssueCatalog& catalog) {
  // Returning here for an item without a blocker is what allows the dereference below.
  if (!item.state.is<StoreItem::State::NotSetUp>() || !item.setUpBlockedBy) return std::nullopt;
  IssueContext context;
  context.store = item.store;
  return catalog.issue(*item.setUpBlockedBy, std::nullopt, context);
}

std::optional<Issue> blockingIssue(const ViewState& view, Store store,
                                   const IssueCatalog& catalog) {
  for (const StoreItem& item : view.stores) {
    // The first matching row ends the search even when it yields no issue, so a second row of the
    // same store is never looked at.
    if (item.store == store) return blockingIssue(item, catalog);
  }
  return std::nullopt;
}

SignInBrowserNote::SignInBrowserNote(std::string text, bool warns, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), warns_(warns) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  if (warns_) {
    symbol_ = new WarningSign(this);
    row->addWidget(symbol_, 0, Qt::AlignTop);
  }
  // Reads text_, since the parameter has been moved from. The false for high contrast only serves
  // construction: restyle() below sets the style again from the environment.
  block_ = new TextBlock(text_, noteStyle(warns_, false), this);
  row->addWidget(block_, 1);
  setAccessibleName(QString::fromStdString(accessibleText(text_, warns_)));
  restyle();
}

// With a parent given, the note has two owners: the parent and the returned pointer. A caller that
// leaves it to the parent must release the pointer, or the note is deleted when the pointer goes
// out of scope.
std::unique_ptr<SignInBrowserNote> SignInBrowserNote::make(const StoreItem* item, QWidget* parent) {
  if (item == nullptr || !item->signInNote || item->signInNote->empty()) return nullptr;
  return std::make_unique<SignInBrowserNote>(*item->signInNote, item->signInBlocked, parent);
}

std::string SignInBrowserNote::accessibleText(const std::string& text, bool warns) {
  if (!warns) return text;
  // The sign beside the text is only painted, so the word stands in for it. The text goes in at
  // %@, which leaves a translation free to order the two.
  return localized("Warning: %@", "A note that sign-in cannot work yet", {text});
}

void SignInBrowserNote::restyle() {
  block_->setStyle(noteStyle(warns_, Environment::of(this).highContrast()));
}

bool SignInBrowserNote::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) restyle();
  return QWidget::event(event);
}

SetUpBlockedNote::SetUpBlockedNote(Issue issue, QWidget* parent)
    : QWidget(parent), issue_(std::move(issue)) {
  // The parameter has been moved from by now, so everything below reads issue_.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new WarningSign(this), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  title_ = new TextBlock(issue_.title, {}, this);
  message_ = new TextBlock(issue_.message, {}, this);
  column->addWidget(title_);
  column->addWidget(message_);
  row->addLayout(column, 1);
  setAccessibleName(QString::fromStdString(issue_.title + "\n" + issue_.message));
  restyle();
}

// Decides the message's visibility along with the styles, so an empty message leaves no blank line
// under the title. Only the message depends on the contrast.
void SetUpBlockedNote::restyle() {
  TextStyle title;
  title.font = FontToken{12, FontWeight::medium, FontDesign::standard};
  title.color = Color::foil;
  title_->setStyle(title);
  message_->setStyle(noteStyle(false, Environment::of(this).highContrast()));
  message_->setVisible(!issue_.message.empty());
}

bool SetUpBlockedNote::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) restyle();
  return QWidget::event(event);
}

InstallNoticeSheet::InstallNoticeSheet(std::string gameID, ViewStore* views,
                                       InstallNoticeOperations operations,
                                       std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      gameID_(std::move(gameID)),
      operations_(std::move(operations)),
      dismiss_(std::move(dismiss)) {
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  const int padding = static_cast<int>(Space::l);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(static_cast<int>(Space::s));
  // The tag has a slot of its own, so apply() can replace it without touching the order of the
  // column. The stretch keeps it at the start of the line.
  tagSlot_ = new QWidget(this);
  auto* slot = new QHBoxLayout(tagSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  slot->addStretch(1);
  column->addWidget(tagSlot_);
  TextStyle titleStyle;
  titleStyle.font = TextStep::dialogTitle.font();
  titleStyle.color = Brand::creamColor;
  titleStyle.heading = true;
  title_ = new TextBlock({}, titleStyle, this);
  column->addWidget(title_);
  TextStyle messageStyle;
  messageStyle.font = FontToken{13, FontWeight::regular, FontDesign::standard};
  messageStyle.color = Brand::stoneColor;
  messageStyle.lineSpacing = 2;
  message_ = new TextBlock({}, messageStyle, this);
  column->addWidget(message_);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, static_cast<int>(Space::xs), 0, 0);
  row->setSpacing(static_cast<int>(Space::s));
  help_ = new HelpTopicButton(helpTopic, store::title(Store::battlenetCN), operations_.showHelp,
                              HelpMarkButton::Look::square(), {}, this);
  row->addWidget(help_);
  row->addStretch(1);
  PrimaryButtonStyle cancelStyle;
  cancelStyle.compact = true;
  cancel_ = new PrimaryButton(QString::fromStdString(localized("Cancel", "Cancels a step")),
                              cancelStyle, this);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
  row->addWidget(cancel_);
  confirm_ = new QuietButton({}, QuietButtonStyle{false, 32}, this);
  connect(confirm_, &QAbstractButton::clicked, this, [this] {
    if (operations_.confirm) operations_.confirm();
    if (dismiss_) dismiss_();
  });
  row->addWidget(confirm_);
  column->addLayout(row);

  if (views != nullptr) {
    // The signal only brings views published from now on, so the current one is applied by hand
    // right after.
    connect(views, &ViewStore::changed, this,
            [this](const std::shared_ptr<const ViewState>& view) { apply(*view); });
    apply(views->view());
  } else {
    // Without a view store the sheet still runs through apply() once, so that its labels and the
    // confirm button get a defined state.
    apply(ViewState{});
  }
}

void InstallNoticeSheet::apply(const ViewState& view) {
  // A notice for another game counts as none.
  const InstallNotice* notice =
      view.installNotice && view.installNotice->gameID == gameID_ ? &*view.installNotice : nullptr;
  const GameItem* game = view.game(gameID_);
  // The tag is built anew for each view, as its support value goes in through the constructor.
  // Clearing the pointer keeps supportTag() from returning a deleted widget when the game is gone.
  delete tag_;
  tag_ = nullptr;
  if (game != nullptr) {
    tag_ = new StatusTag(game->support, StatusTag::defaultFont(), tagSlot_);
    // The cast holds because the constructor gave the slot a QHBoxLayout. Index 0 puts the tag
    // ahead of the stretch.
    static_cast<QHBoxLayout*>(tagSlot_->layout())->insertWidget(0, tag_);
  }
  tagSlot_->setVisible(game != nullptr);
  // The title falls back from the notice to the game's own title, then to nothing. A view with the
  // game but no notice shows that title with no message.
  title_->setText(notice ? notice->title : game ? game->title : std::string());
  message_->setText(notice ? notice->message : std::string());
  message_->setVisible(notice != nullptr);
  confirm_->setText(QString::fromStdString(
      notice ? notice->confirm : localized("Install Anyway", "Installs despite a notice")));
  // Confirming needs a notice for this very game. When the notice goes away while the sheet is
  // open, the button keeps a label but cannot be pressed.
  confirm_->setEnabled(notice != nullptr);
  // New texts can wrap to another number of lines, which changes the height that sizeHint()
  // reports.
  updateGeometry();
}

void InstallNoticeSheet::cancel() {
  if (operations_.clear) operations_.clear();
  if (dismiss_) dismiss_();
}

// The argument is ignored because the width is fixed: the layout is measured at 460 whatever width
// is asked about.
int InstallNoticeSheet::heightForWidth(int) const {
  return layout()->totalHeightForWidth(sheetWidth);
}

QSize InstallNoticeSheet::sizeHint() const { return {sheetWidth, heightForWidth(sheetWidth)}; }

void InstallNoticeSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

// Keys arrive here when the sheet has the focus or when a focused child leaves them unhandled.
void InstallNoticeSheet::keyPressEvent(QKeyEvent* event) {
  // Return cancels: the install never starts by default.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    cancel();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace ombrel
