#include "ui/settings/acknowledgements_view.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_sidebar.h"

namespace ombrel {

namespace {

// The libraries the app links, by the Debian package that carries each one's notice.
struct Shipped {
  const char* name;
  // Also the folder's name below the documentation root, so it must match the installed package's
  // name exactly.
  const char* package;
};
// The order here is the order of the sidebar, and the first entry is the one shown on opening.
constexpr Shipped shipped[] = {
    {"Qt", "libqt6core6"},
    {"Qt SVG", "libqt6svg6"},
    {"ICU", "libicu72"},
    {"libcurl", "libcurl4"},
    {"OpenSSL", "libssl3"},
    {"zlib", "zlib1g"},
    {"libarchive", "libarchive13"},
    {"nlohmann-json", "nlohmann-json3-dev"},
    {"fmt", "libfmt9"},
    {"SQLite", "libsqlite3-0"},
    {"SDL", "libsdl2-2.0-0"},
    {"FFmpeg", "libavcodec59"},
    {"systemd (sd-bus)", "libsystemd0"},
    {"libsecret", "libsecret-1-0"},
    {"PulseAudio client", "libpulse0"},
    {"Inter", "fonts-inter"},
    {"Noto fonts", "fonts-noto-core"},
    {"Material Icons", "fonts-material-design-icons-iconfont"},
};

}  // namespace

std::vector<AcknowledgementsView::Document> AcknowledgementsView::ownDocuments(
    const std::filesystem::path& docs) {
  std::vector<Document> documents;
  for (const Shipped& each : shipped)
    documents.push_back({each.name, docs / each.package / "copyright"});
  return documents;
}

// Reads the file again on each call. A document without a path, a path that isn't a regular file
// and a file that won't open all give the same sentence; an empty file gives an empty text.
std::string AcknowledgementsView::text(const Document& document) {
  const std::string missing =
      localized("The notice of %@ isn’t on this computer. Its package’s copyright file holds it.",
                "", {document.name});
  if (!document.file) return missing;
  QFile file(QString::fromStdString(document.file->string()));
  // Only a plain file of the documentation folders, and never more than the cap.
  std::error_code error;
  // The overload with an error code returns false for a missing path instead of throwing. The type
  // is checked before the open, so a folder or a pipe is never opened.
  if (!std::filesystem::is_regular_file(*document.file, error) || !file.open(QIODevice::ReadOnly))
    return missing;
  // Reads 524288 bytes at most; a longer file is shown up to there.
  const QByteArray bytes = file.read(qint64(maxBytes));
  return QString::fromUtf8(bytes).toStdString();
}

// A list given but empty stays empty: the app's own documents stand in only when no list is given.
// The view then has no items and a blank page.
AcknowledgementsView::AcknowledgementsView(Inputs inputs, QWidget* parent)
    : QWidget(parent),
      documents_(inputs.documents ? std::move(*inputs.documents) : ownDocuments()) {
  setObjectName(QStringLiteral("acknowledgements"));
  // Takes the keys when it opens: Escape closes it.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(640, 460);
  // Kept as a member because setDismiss() adds the footer below the rest later.
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  std::string detail = localized(
      "%@ is built with these. Each notice is shown as its package "
      "keeps it.",
      "", {std::string(Brand::name)});
  if (inputs.engineVersion)
    detail += " " + localized("The engine in use is %@.", "", {*inputs.engineVersion});
  column_->addWidget(
      settings_form::sheetHeader(localized("Open-Source Notices"), detail, 14, this));

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  auto* side = new SidebarGround(this);
  side->setFixedWidth(220);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 1, 0);
  auto* scroll = new QScrollArea(side);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(8, 8, 8, 8);
  listLayout->setSpacing(1);
  for (std::size_t i = 0; i < documents_.size(); ++i) {
    auto* item = new SidebarItem(QString::fromStdString(documents_[i].name), list);
    // The index stays right because the items are made in the order of documents_, which isn't
    // changed after this.
    connect(item, &QAbstractButton::clicked, this, [this, i] { choose(i); });
    items_.push_back(item);
    listLayout->addWidget(item);
  }
  // The scroll area stretches the list to its own height; this takes up the spare room so the
  // items stay together at the top.
  listLayout->addStretch(1);
  scroll->setWidget(list);
  sideLayout->addWidget(scroll);
  middle->addWidget(side);
  page_ = new QPlainTextEdit(this);
  page_->setReadOnly(true);
  page_->setFrameShape(QFrame::NoFrame);
  page_->setFont(qFont(FontToken{11.5, FontWeight::regular, FontDesign::monospaced}));
  QPalette colours = page_->palette();
  colours.setColor(QPalette::Base, qColor(Brand::canvasColor));
  colours.setColor(QPalette::Text, qColor(Brand::creamColor, 0.86));
  page_->setPalette(colours);
  page_->document()->setDocumentMargin(16);
  middle->addWidget(page_, 1);
  column_->addLayout(middle, 1);
  // Has to come last: choose() writes to both the items and the page.
  if (!documents_.empty()) choose(0);
}

// The footer is made once, at the first call with a function. Its button calls whatever dismiss_
// holds at the time, so a later call swaps the action without a second button; an empty function
// leaves the button there with nothing to do.
void AcknowledgementsView::setDismiss(std::function<void()> dismiss) {
  dismiss_ = std::move(dismiss);
  if (done_ || !dismiss_) return;
  done_ = settings_form::doneFooter(this, [this] {
    if (dismiss_) dismiss_();
  });
  column_->addWidget(done_);
}

// An index past the end changes nothing, so the earlier choice and its text stay.
void AcknowledgementsView::choose(std::size_t index) {
  if (index >= documents_.size()) return;
  chosen_ = index;
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setSelected(i == index);
  // Set as plain text, so angle brackets in a notice show as they are instead of being read as
  // markup.
  page_->setPlainText(QString::fromStdString(text(documents_[index])));
}

QString AcknowledgementsView::shownText() const { return page_->toPlainText(); }

void AcknowledgementsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

// Escape is taken only while there is something to run; otherwise it goes on to the base class
// like other keys.
void AcknowledgementsView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && dismiss_) {
    dismiss_();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace ombrel
