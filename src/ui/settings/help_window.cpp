#include "ui/settings/help_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/issue_texts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"
#include "ui/settings/inline_markdown.h"
#include "ui/settings/settings_sidebar.h"

namespace ombrel {

namespace {

constexpr int sidebarWidth = 264;

QLabel* plainLabel(const std::string& text, const FontToken& font, BrandColor color,
                   QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(qFont(font));
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, qColor(color));
  label->setPalette(colours);
  return label;
}

std::string actionTitle(const HelpAction& action) {
  if (const auto* recovery = std::get_if<HelpAction::RecoveryAction>(&action.value))
    return IssueTexts::recoveryTitle(recovery->recovery).value_or(std::string());
  if (const auto* setting = std::get_if<HelpAction::Setting>(&action.value))
    return setting->link.openTitle();
  return localized("Export Diagnostics…");
}

// The search field: Escape clears a typed text, and reaches the window when there is none.
class SearchField final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
      clear();
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

}  // namespace

// ---- Text.

HelpText::HelpText(const std::string& markdown, double fontSize, QWidget* parent)
    : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                          Qt::LinksAccessibleByKeyboard);
  viewport()->setAutoFillBackground(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  document()->setDocumentMargin(0);
  InlineMarkdown::fill(*document(), markdown, fontSize);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  setAccessibleName(QString::fromStdString(InlineMarkdown::plainText(markdown)));
}

int HelpText::heightForWidth(int width) const {
  // Measured on a clone, so the shown document keeps its own width.
  std::unique_ptr<QTextDocument> measured(document()->clone());
  measured->setTextWidth(width);
  return int(std::ceil(measured->size().height())) + 2;
}

QSize HelpText::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

void HelpText::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  const int wanted = heightForWidth(width());
  if (height() != wanted) setFixedHeight(wanted);
}

// ---- The window.

HelpWindow::HelpWindow(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
  setWindowTitle(QString::fromUtf8(Brand::name) + QStringLiteral(" Help"));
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
  heading_ = plainLabel(std::string(Brand::name) + " Help", FontToken{22, FontWeight::semibold,
                                                                       FontDesign::serif},
                        Brand::creamColor, this);
  heading_->setAccessibleName(QStringLiteral("Page title"));

  auto* sidebar = new SidebarGround(this);
  sidebar->setFixedWidth(sidebarWidth);
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(12, 14, 12, 8);
  side->setSpacing(int(Space::xs));
  search_ = new SearchField(sidebar);
  search_->setPlaceholderText(QString::fromStdString(localized("Search Help")));
  search_->setAccessibleName(QString::fromStdString(localized("Search Help")));
  search_->setClearButtonEnabled(true);
  {
    QPalette field = search_->palette();
    field.setColor(QPalette::Base, qColor(Brand::canvasColor, 0.72));
    field.setColor(QPalette::Text, qColor(Brand::creamColor));
    field.setColor(QPalette::PlaceholderText, qColor(Brand::stoneColor));
    search_->setPalette(field);
  }
  QObject::connect(search_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { search(text.toStdString()); });
  QObject::connect(search_, &QLineEdit::returnPressed, this, [this] { openFirstResult(); });
  side->addWidget(search_);
  count_ = plainLabel({}, FontToken{11.5, FontWeight::medium, FontDesign::standard}, Color::ash,
                      sidebar);
  count_->hide();
  side->addWidget(count_);
  list_ = new QScrollArea(sidebar);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

  buildList();
  buildPage();
}

void HelpWindow::open(const std::optional<std::string>& topic,
                      const std::optional<std::string>& query) {
  // A topic wins over a search.
  if (topic && openTopic(*topic)) {
    if (!search_->text().isEmpty()) search_->clear();
    return;
  }
  topicID_.reset();
  if (query) {
    search_->setText(QString::fromStdString(*query));
  }
  search(search_->text().toStdString());
  buildPage();
}

bool HelpWindow::openTopic(const std::string& id) {
  if (!in_.catalog.topic(id)) return false;
  topicID_ = id;
  buildList();
  buildPage();
  return true;
}

void HelpWindow::search(const std::string& query) {
  if (query == query_ && !listed_.empty()) return;
  query_ = query;
  buildList();
}

bool HelpWindow::openFirstResult() {
  if (query_.find_first_not_of(" \t\n") == std::string::npos || listed_.empty()) return false;
  return openTopic(listed_.front());
}

bool HelpWindow::handleLink(const std::string& address) {
  if (const std::optional<SettingsRow> row = InlineMarkdown::settingsRow(address)) {
    if (in_.perform) in_.perform(HelpAction{HelpAction::Setting{SettingLink::settings(*row)}});
    return true;
  }
  if (address.starts_with("https://") && InlineMarkdown::allowedLink(address)) {
    if (in_.openURL) in_.openURL(address);
    return true;
  }
  return false;
}

std::string HelpWindow::resultLine() const {
  if (query_.find_first_not_of(" \t\n") == std::string::npos) return {};
  if (listed_.empty())
    return localized("Nothing in Help matches “%@”.", "", {query_});
  if (listed_.size() == 1) return localized("1 topic");
  return localized("%@ topics", "", {std::to_string(listed_.size())});
}

std::vector<std::pair<std::string, std::string>> HelpWindow::sections(const HelpTopic& topic) {
  std::vector<std::pair<std::string, std::string>> made;
  const bool issue = topic.code.has_value();
  if (topic.what) made.emplace_back(issue ? localized("What happened") : localized("What it does"),
                                    *topic.what);
  if (topic.fix) made.emplace_back(issue ? localized("The fix") : localized("How to use it"),
                                   *topic.fix);
  if (topic.write) made.emplace_back(localized("When to write to us"), *topic.write);
  return made;
}

void HelpWindow::buildList() {
  auto* body = new QWidget;
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 4, 0, 8);
  rows->setSpacing(1);
  listed_.clear();
  const bool searching = query_.find_first_not_of(" \t\n") != std::string::npos;
  auto addRow = [&](const HelpTopic& topic) {
    auto* row = new SidebarItem(QString::fromStdString(topic.title), body);
    row->setObjectName(QString::fromStdString("topic:" + topic.id));
    row->setSelected(topicID_ == topic.id);
    QObject::connect(row, &QAbstractButton::clicked, this,
                     [this, id = topic.id] { openTopic(id); });
    rows->addWidget(row);
    listed_.push_back(topic.id);
  };
  if (searching) {
    for (const HelpTopic& topic : in_.catalog.search(query_)) addRow(topic);
  } else {
    for (const HelpCatalog::Group& group : in_.catalog.groups) {
      if (group.topics.empty()) continue;
      rows->addSpacing(int(Space::xs));
      auto* header = plainLabel(group.title, FontToken{11.5, FontWeight::medium, FontDesign::standard},
                                Color::ash, body);
      header->setContentsMargins(16, 0, 0, 2);
      rows->addWidget(header);
      for (const HelpTopic& topic : group.topics) addRow(topic);
    }
  }
  rows->addStretch(1);
  const std::string line = resultLine();
  count_->setText(QString::fromStdString(line));
  count_->setVisible(!line.empty());
  QWidget* old = list_->takeWidget();
  list_->setWidget(body);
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
    QObject::connect(text, &QTextBrowser::anchorClicked, this,
                     [this](const QUrl& url) { handleLink(url.toString().toStdString()); });
    column->addWidget(text);
  };
  const std::optional<HelpTopic> topic = topicID_ ? in_.catalog.topic(*topicID_) : std::nullopt;
  if (!topic) {
    heading_->setText(QString::fromUtf8(Brand::name) + QStringLiteral(" Help"));
    addText(localized("Every problem %@ can show and how to fix it, and how some of its settings "
                      "work. Help works without an internet connection, and the same pages are on "
                      "our website.",
                      "", {std::string(Brand::name)}),
            14);
    for (const HelpCatalog::Group& group : in_.catalog.groups) {
      if (group.topics.empty()) continue;
      column->addSpacing(int(Space::xs));
      column->addWidget(plainLabel(group.title, FontToken{13, FontWeight::medium, FontDesign::standard},
                                   Brand::creamColor, body));
      const std::size_t shown = std::min<std::size_t>(3, group.topics.size());
      for (std::size_t i = 0; i < shown; ++i) {
        auto* link = new TextActionButton(QString::fromStdString(group.topics[i].title), false,
                                          false, false, {}, body);
        QObject::connect(link, &QAbstractButton::clicked, this,
                         [this, id = group.topics[i].id] { openTopic(id); });
        column->addWidget(link, 0, Qt::AlignLeft);
      }
      if (group.topics.size() > shown)
        column->addWidget(plainLabel(localized("and %@ more in the list", "",
                                               {std::to_string(group.topics.size() - shown)}),
                                     FontToken{12, FontWeight::regular, FontDesign::standard},
                                     Color::ash, body));
    }
  } else {
    heading_->setText(QString::fromStdString(topic->title));
    const std::string trimmedWhat = topic->what.value_or("");
    if (!topic->summary.empty() && topic->summary != trimmedWhat) addText(topic->summary, 14);
    for (const auto& [title, text] : sections(*topic)) {
      column->addSpacing(int(Space::xs));
      column->addWidget(plainLabel(title, FontToken{13, FontWeight::semibold, FontDesign::standard},
                                   Brand::creamColor, body));
      addText(text, 13);
    }
    if (!topic->actions.empty()) {
      auto* actions = new QHBoxLayout;
      actions->setSpacing(int(Space::xs));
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
          button = new QuietButton(QString::fromStdString(title), {}, body);
        }
        first = false;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, action] {
          if (in_.perform) in_.perform(action);
        });
        actions->addWidget(button);
      }
      actions->addStretch(1);
      column->addSpacing(int(Space::xs));
      column->addLayout(actions);
    }
    if (topic->webURL.starts_with("https://")) {
      auto* web = new TextActionButton(QString::fromStdString(localized("Open this page on the website")),
                                       false, false, false, {}, body);
      QObject::connect(web, &QAbstractButton::clicked, this,
                       [this, url = topic->webURL] { handleLink(url); });
      column->addSpacing(int(Space::s));
      column->addWidget(web, 0, Qt::AlignLeft);
    }
  }
  column->addStretch(1);
  QWidget* old = page_->takeWidget();
  page_->setWidget(body);
  if (old) old->deleteLater();
}

}  // namespace ombrel
