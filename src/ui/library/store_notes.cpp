#include "ui/library/store_notes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/localizer.h"
#include "model/ports/issue_catalog.h"
#include "model/view/view_state.h"
#include "ui/kit/environment.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"

namespace ombrel {

namespace {

constexpr double warningSymbolSize = 10.5;

// The warning sign at the start of a note's first line; hidden from accessibility, as the
// note's own text says it.
class WarningSign : public QWidget {
 public:
  explicit WarningSign(QWidget* parent) : QWidget(parent) {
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

TextStyle noteStyle(bool warns, bool highContrast) {
  TextStyle style;
  style.font = FontToken{12, FontWeight::regular, FontDesign::standard};
  style.color = warns ? Color::foil : TextLevel::tertiaryColor(highContrast);
  return style;
}

}  // namespace

std::optional<Issue> blockingIssue(const StoreItem& item, const IssueCatalog& catalog) {
  if (!item.state.is<StoreItem::State::NotSetUp>() || !item.setUpBlockedBy) return std::nullopt;
  IssueContext context;
  context.store = item.store;
  return catalog.issue(*item.setUpBlockedBy, std::nullopt, context);
}

std::optional<Issue> blockingIssue(const ViewState& view, Store store,
                                   const IssueCatalog& catalog) {
  for (const StoreItem& item : view.stores) {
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
  block_ = new TextBlock(text_, noteStyle(warns_, false), this);
  row->addWidget(block_, 1);
  setAccessibleName(QString::fromStdString(accessibleText(text_, warns_)));
  restyle();
}

std::unique_ptr<SignInBrowserNote> SignInBrowserNote::make(const StoreItem* item, QWidget* parent) {
  if (item == nullptr || !item->signInNote || item->signInNote->empty()) return nullptr;
  return std::make_unique<SignInBrowserNote>(*item->signInNote, item->signInBlocked, parent);
}

std::string SignInBrowserNote::accessibleText(const std::string& text, bool warns) {
  if (!warns) return text;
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

}  // namespace ombrel
