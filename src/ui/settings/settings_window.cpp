#include "ui/settings/settings_window.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/paths.h"
#include "base/platform_words.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/ports/ui_preferences.h"
#include "platform/system_facts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/acknowledgements_view.h"
#include "ui/settings/remove_app_sheet.h"
#include "ui/settings/saves_section.h"
#include "ui/settings/settings_sidebar.h"
#include "ui/settings/support_status.h"

namespace ombrel {

namespace {

constexpr int sidebarWidth = 176;

TextBlock* textLine(const std::string& text, FontToken font, BrandColor color, QWidget* parent) {
  TextStyle style;
  style.font = font;
  style.color = color;
  return new TextBlock(text, style, parent);
}

std::string linux(std::string_view text) { return PlatformWords::linuxText(text); }

std::string presetTitle(DebugPreset preset) {
  switch (preset) {
    case DebugPreset::crashes:
      return localized("Crash logging");
    case DebugPreset::graphics:
      return localized("Graphics logging");
    case DebugPreset::store:
      return localized("Store logging");
  }
  return {};
}

QWidget* sectionHeader(const std::string& title, QWidget* parent) {
  auto* label = textLine(title, FontToken{11.5, FontWeight::medium, FontDesign::standard},
                         Color::ash, parent);
  label->setContentsMargins(10, 0, 0, 0);
  return label;
}

QWidget* footer(const std::string& text, QWidget* parent) {
  auto* label = textLine(text, FontToken{11.5, FontWeight::regular, FontDesign::standard},
                         Color::ash, parent);
  label->setContentsMargins(10, 0, 0, 0);
  return label;
}

QCheckBox* toggle(const std::string& title, bool on, std::function<void(bool)> changed) {
  auto* box = new QCheckBox;
  box->setChecked(on);
  // The box stands out from the pane's ground.
  QPalette colours = box->palette();
  colours.setColor(QPalette::Base, qColor(Brand::raisedColor));
  colours.setColor(QPalette::Window, qColor(Brand::stoneColor));
  box->setPalette(colours);
  box->setAccessibleName(QString::fromStdString(title));
  QObject::connect(box, &QCheckBox::toggled, box, [changed = std::move(changed)](bool value) {
    if (changed) changed(value);
  });
  return box;
}

// A byte count in 1,024-based units: whole KB, MB with one decimal, GB and up with two,
// trailing zeros dropped.
std::string binaryText(std::int64_t bytes) {
  if (bytes <= 0) return "Zero KB";
  if (bytes < 1024) return bytes == 1 ? "1 byte" : fmt::format("{} bytes", bytes);
  static constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
  double value = double(bytes) / 1024;
  std::size_t unit = 0;
  const auto decimals = [](std::size_t at) { return at == 0 ? 0 : at == 1 ? 1 : 2; };
  const auto rounded = [&](double v, std::size_t at) {
    const double scale = std::pow(10, decimals(at));
    return std::round(v * scale) / scale;
  };
  while (unit + 1 < units.size() && rounded(value, unit) >= 1024) {
    value /= 1024;
    ++unit;
  }
  std::string text = fmt::format("{:.{}f}", rounded(value, unit), decimals(unit));
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  return text + " " + units[unit];
}

// A whole number with its thousands grouped.
std::string countText(std::int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
  return count < 0 ? "-" + digits : digits;
}

// How long ago, in the largest whole unit: "now", "5 minutes ago", "2 weeks ago".
std::string relativeText(double seconds) {
  const auto ago = [](double amount, const char* one, const char* many) {
    const auto whole = static_cast<long long>(std::floor(amount));
    return whole == 1 ? localized(one) : localized(many, "", {std::to_string(whole)});
  };
  if (seconds < 60) return localized("now", "A moment ago");
  if (seconds < 3600) return ago(seconds / 60, "1 minute ago", "%@ minutes ago");
  if (seconds < 86400) return ago(seconds / 3600, "1 hour ago", "%@ hours ago");
  if (seconds < 7 * 86400) return ago(seconds / 86400, "1 day ago", "%@ days ago");
  if (seconds < 30 * 86400) return ago(seconds / (7 * 86400), "1 week ago", "%@ weeks ago");
  if (seconds < 365 * 86400) return ago(seconds / (30 * 86400), "1 month ago", "%@ months ago");
  return ago(seconds / (365 * 86400), "1 year ago", "%@ years ago");
}

// A coloured dot and its sentence; a hollow ring for what isn't there yet.
class StatusDot final : public QWidget {
 public:
  StatusDot(SupportStatusLines::Look look, QWidget* parent) : QWidget(parent), look_(look) {
    setFixedSize(8, 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0.75, 0.75, 6.5, 6.5);
    if (look_.filled) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(look_.tint));
    } else {
      painter.setPen(QPen(qColor(look_.tint), 1.5));
      painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(area);
    if (look_.filled && Environment::of(this).highContrast()) {
      painter.setPen(QPen(qColor(Brand::creamColor, 0.7), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    }
  }

 private:
  SupportStatusLines::Look look_;
};

// A status line with its detail under the sentence and an optional control at the end.
QWidget* statusRow(const SupportStatusLines::Look& look, const std::string& text, QWidget* control,
                   QWidget* parent, QWidget* below = nullptr) {
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromStdString("status:" + text));
  row->setAccessibleName(QString::fromStdString(text));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 8, 8, 8);
  layout->setSpacing(int(Space::m));
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  auto* lineRow = new QHBoxLayout;
  lineRow->setSpacing(int(Space::xs));
  lineRow->addWidget(new StatusDot(look, row), 0, Qt::AlignVCenter);
  lineRow->addWidget(textLine(text, FontToken{13, FontWeight::regular, FontDesign::standard},
                              Brand::creamColor, row),
                     1);
  column->addLayout(lineRow);
  if (look.detail) {
    auto* detail = textLine(*look.detail, FontToken{12, FontWeight::regular, FontDesign::standard},
                            Brand::stoneColor, row);
    detail->setContentsMargins(16, 0, 0, 0);
    column->addWidget(detail);
  }
  if (below) {
    below->setParent(row);
    column->addWidget(below);
  }
  layout->addLayout(column, 1);
  if (control) {
    control->setParent(row);
    layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
  return row;
}

QuietButton* rowButton(const std::string& title) {
  QuietButtonStyle style;
  style.height = 28;
  return new QuietButton(QString::fromStdString(title), style);
}

}  // namespace

// ---- Rows.

SettingsFormRow::SettingsFormRow(const std::string& title, const std::string& explanation,
                                 QWidget* control, std::optional<SettingsRow> row, QWidget* parent)
    : QWidget(parent), title_(title), row_(row), control_(control) {
  setObjectName(QString::fromStdString("settingsRow:" + title));
  setAccessibleName(QString::fromStdString(title));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 6, 4, 6);
  layout->setSpacing(int(Space::m));
  lines_ = new QVBoxLayout;
  lines_->setSpacing(3);
  lines_->addWidget(textLine(title, FontToken{13, FontWeight::medium, FontDesign::standard},
                             Brand::creamColor, this));
  if (!explanation.empty())
    lines_->addWidget(textLine(explanation,
                               FontToken{12, FontWeight::regular, FontDesign::standard},
                               Brand::stoneColor, this));
  layout->addLayout(lines_, 1);
  if (control_) {
    control_->setParent(this);
    layout->addWidget(control_, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
}

void SettingsFormRow::addLine(QWidget* line) {
  line->setParent(this);
  lines_->addWidget(line);
}

void SettingsFormRow::setMarked(bool marked) {
  if (marked_ == marked) return;
  marked_ = marked;
  update();
}

void SettingsFormRow::paintEvent(QPaintEvent*) {
  if (!marked_) return;
  // The mark of the row a link pointed at: a bar along the leading edge over a faint tint.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Brand::garnetColor, 0.16));
  painter.drawRoundedRect(QRectF(rect()), Radius::s, Radius::s);
  painter.setBrush(qColor(Brand::garnetLitColor));
  painter.drawRect(QRectF(0, 0, 3, height()));
}

// ---- Groups.

SettingsGroup::SettingsGroup(QWidget* parent) : QWidget(parent) {
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(4, 2, 4, 2);
  rows_->setSpacing(1);
}

void SettingsGroup::add(QWidget* row) {
  row->setParent(this);
  rows_->addWidget(row);
}

int SettingsGroup::count() const { return rows_->count(); }

void SettingsGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool contrast = Environment::of(this).highContrast();
  painter.setPen(QPen(qColor(Color::hairline(false, contrast)), 1));
  painter.setBrush(qColor(Brand::panelColor));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::m, Radius::m);
  // A hairline between each two rows, inset from the edges.
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Color::hairline(false, contrast)));
  for (int i = 1; i < rows_->count(); ++i) {
    const QWidget* row = rows_->itemAt(i)->widget();
    if (!row || !row->isVisible()) continue;
    painter.drawRect(QRectF(12, row->geometry().top() - 1, width() - 24, 1));
  }
}

// ---- What a pane shows, to tell when it must be built again.

struct SettingsWindow::Facts {
  SettingsPane pane = SettingsPane::general;
  Preferences settings;
  std::vector<bool> flags;
  MenuBarMode menuBarMode = MenuBarMode::whilePlaying;
  std::optional<DebugLoggingPlan> plan;
  bool busy = false;
  std::optional<std::string> engineVersion;
  SupportStatus support;
  std::optional<std::string> repairBlocker;
  std::map<Store, ShaderCache::Summary> shaders;
  std::optional<std::string> previousEngine;
  bool usingPrevious = false;
  UpdateBadge update;
  std::vector<Issue> issues;
  std::vector<StoreItem> stores;
  std::optional<std::string> feedLine;
  std::vector<std::string> steamWork;
  std::optional<std::string> selectedPlayed;
  std::vector<WarmUp> warmUps;
  bool pipelineCache = false;
  bool packV2 = false;
  // The minute clock's count, so that "Last used" is written again each minute.
  long long minute = 0;
  bool operator==(const Facts&) const = default;
};

SettingsWindow::Facts SettingsWindow::facts() const {
  Facts made;
  made.pane = pane_;
  AppModel& model = *in_.model;
  made.settings = model.settings();
  for (UIPreferences::Flag flag : UIPreferences::allFlags)
    made.flags.push_back(in_.preferences->flag(flag));
  made.menuBarMode = in_.preferences->menuBarMode();
  made.plan = model.debugPlan.get();
  const std::shared_ptr<const ViewState> view = model.currentView();
  made.busy = std::any_of(view->activities.begin(), view->activities.end(),
                          [](const ActivityItem& item) { return !item.finished; });
  made.engineVersion = view->engine.version;
  made.support = model.support.get();
  made.repairBlocker = model.steamRepairBlocker();
  made.shaders = shaders_;
  made.previousEngine = view->engine.previousVersion;
  made.usingPrevious = view->engine.usingPrevious;
  made.update = view->update;
  made.issues = view->issues;
  made.stores = view->stores;
  if (const std::optional<ActivityItem> feed = model.feedActivity.get(); feed && !feed->finished)
    made.feedLine = feed->title;
  for (const ActivityItem& item : view->activities) {
    const auto* scope = std::get_if<ActivityItem::Scope::StoreScope>(&item.scope.value);
    if (!item.finished && scope && scope->store == Store::steam) made.steamWork.push_back(item.id);
  }
  made.selectedPlayed = view->selectedPlayedGameID();
  made.warmUps = warmUps(view->games);
  made.pipelineCache = view->engine.features.hasPipelineCache();
  made.packV2 = view->engine.features.hasShaderPackV2();
  if (std::shared_ptr<MinuteClock> clock = MinuteClock::shared().get();
      clock && pane_ == SettingsPane::shaders)
    made.minute = clock->minute();
  return made;
}

// ---- The window.

SettingsWindow::SettingsWindow(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), alive_(std::make_shared<bool>(true)) {
  if (!in_.preferences) in_.preferences = in_.model->ports().uiPreferences;
  if (!in_.router) in_.router = std::make_shared<LiveSettingsRouter>();
  if (!in_.shaderSummary)
    in_.shaderSummary = [](Store store) { return ShaderCache::summary(store); };
  if (!in_.background)
    in_.background = [](std::function<void()> work) {
      QThreadPool::globalInstance()->start(std::move(work));
    };
  if (!in_.memory) in_.memory = SystemFacts::physicalMemory();
  setWindowTitle(QString::fromUtf8(Brand::name) + QStringLiteral(" Settings"));
  setAutoFillBackground(true);
  // The dark ground whatever look the application has.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, qColor(Brand::canvasColor));
  colours.setColor(QPalette::Base, qColor(Brand::canvasColor));
  colours.setColor(QPalette::WindowText, qColor(Brand::creamColor));
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  colours.setColor(QPalette::ButtonText, qColor(Brand::creamColor));
  colours.setColor(QPalette::Button, qColor(Brand::raisedColor));
  setPalette(colours);
  setAutoFillBackground(true);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The heading comes first, so that it is the window's first text.
  heading_ = new QLabel(this);
  heading_->setTextFormat(Qt::PlainText);
  heading_->setFont(qFont(Brand::headlineFont));
  heading_->setAccessibleName(QStringLiteral("Pane"));

  auto* sidebar = new SidebarGround(this);
  sidebar->setFixedWidth(sidebarWidth);
  auto* list = new QVBoxLayout(sidebar);
  list->setContentsMargins(8, 16, 9, 16);
  list->setSpacing(2);
  for (SettingsPane pane : panes()) {
    auto* button = new SidebarItem(QString::fromStdString(title(pane)), sidebar);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, pane] {
      marked_.reset();
      showPane(pane);
    });
    paneButtons_[pane] = button;
    list->addWidget(button);
  }
  list->addStretch(1);
  layout->addWidget(sidebar);

  auto* detail = new QVBoxLayout;
  detail->setContentsMargins(24, 18, 12, 0);
  detail->setSpacing(int(Space::s));
  detail->addWidget(heading_);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  detail->addWidget(scroll_, 1);
  layout->addLayout(detail, 1);

  // The notices come before a change is in place; the pane looks once it is.
  std::weak_ptr<bool> alive = alive_;
  QPointer<SettingsWindow> self(this);
  auto later = [self, alive] {
    if (alive.expired() || !self) return;
    self->scheduleRefresh();
  };
  in_.model->onChange(later);
  in_.preferences->onChange(later);
  if (std::shared_ptr<MinuteClock> clock = MinuteClock::shared().get())
    QObject::connect(clock.get(), &MinuteClock::ticked, this, [this] { scheduleRefresh(); });

  showPane(in_.router->pane().value_or(SettingsPane::general));
  followRouter();
}

SettingsWindow::~SettingsWindow() {
  *alive_ = false;
  alive_.reset();
}

const std::vector<SettingsPane>& SettingsWindow::panes() {
  static const std::vector<SettingsPane> all{
      SettingsPane::general, SettingsPane::games,   SettingsPane::graphics, SettingsPane::shaders,
      SettingsPane::engine,  SettingsPane::support, SettingsPane::about};
  return all;
}

std::string SettingsWindow::title(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general:
      return localized("General");
    case SettingsPane::games:
      return localized("Games");
    case SettingsPane::graphics:
      return localized("Game Defaults");
    case SettingsPane::shaders:
      return localized("Shaders");
    case SettingsPane::engine:
      return localized("Engine");
    case SettingsPane::support:
      return localized("Support");
    case SettingsPane::about:
      return localized("About");
  }
  return {};
}

void SettingsWindow::followRouter() {
  const std::optional<SettingsPane> asked = in_.router->pane();
  // Nothing asked since the last look: the window keeps its place and its mark.
  if (!asked && !in_.router->markedRow()) return;
  marked_ = in_.router->markedRow();
  in_.router->clear();
  if (asked) showPane(*asked);
  markRow();
}

void SettingsWindow::showPane(SettingsPane pane) {
  const bool changed = pane != pane_ || !body_;
  pane_ = pane;
  for (auto& [id, button] : paneButtons_) button->setSelected(id == pane);
  heading_->setText(QString::fromStdString(title(pane)));
  if (changed) {
    build();
    if (pane == SettingsPane::shaders) loadShaders();
  }
  markRow();
}

void SettingsWindow::markRow() {
  SettingsFormRow* target = nullptr;
  for (SettingsFormRow* row : rows()) {
    const bool on = marked_ && row->row() == marked_;
    row->setMarked(on);
    if (on && !target) target = row;
  }
  if (!target) return;
  // Centred once the form has its size.
  QPointer<SettingsFormRow> held(target);
  QTimer::singleShot(0, this, [this, held] {
    if (!held || !scroll_->widget() || !scroll_->widget()->isAncestorOf(held)) return;
    const QPoint at = held->mapTo(scroll_->widget(), QPoint(0, held->height() / 2));
    scroll_->verticalScrollBar()->setValue(at.y() - scroll_->viewport()->height() / 2);
  });
}

SettingsFormRow* SettingsWindow::row(SettingsRow which) const {
  for (SettingsFormRow* row : rows())
    if (row->row() == which) return row;
  return nullptr;
}

std::vector<SettingsFormRow*> SettingsWindow::rows() const {
  if (!body_) return {};
  // The rows have no meta-object of their own, so they are told apart by their type.
  std::vector<SettingsFormRow*> found;
  for (QWidget* child : body_->findChildren<QWidget*>())
    if (auto* row = dynamic_cast<SettingsFormRow*>(child)) found.push_back(row);
  return found;
}

void SettingsWindow::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

void SettingsWindow::refresh() {
  if (shown_ && *shown_ == facts()) return;
  const int scrolled = scroll_->verticalScrollBar()->value();
  build();
  scroll_->verticalScrollBar()->setValue(scrolled);
  markRow();
}

void SettingsWindow::build() {
  shown_ = std::make_unique<Facts>(facts());
  auto* body = new QWidget;
  auto* form = new QVBoxLayout(body);
  form->setContentsMargins(0, 0, 12, 24);
  form->setSpacing(int(Space::xs));
  switch (pane_) {
    case SettingsPane::general:
      buildGeneral(*form);
      break;
    case SettingsPane::games:
      buildGames(*form);
      break;
    case SettingsPane::graphics:
      buildGameDefaults(*form);
      break;
    case SettingsPane::shaders:
      buildShaders(*form);
      break;
    case SettingsPane::engine:
      buildEngine(*form);
      break;
    case SettingsPane::support:
      buildSupport(*form);
      break;
    case SettingsPane::about:
      buildAbout(*form);
      break;
  }
  form->addStretch(1);
  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(body);
  body_ = body;
  if (old) old->deleteLater();
}

// ---- Rows, groups and sheets.

QCheckBox* SettingsWindow::settingSwitch(bool Preferences::*field, const std::string& title) {
  std::weak_ptr<AppModel> weak = in_.model;
  return toggle(title, in_.model->settings().*field, [weak, field](bool on) {
    if (auto model = weak.lock()) {
      Preferences next = model->settings();
      next.*field = on;
      model->setSettings(std::move(next));
    }
  });
}

QCheckBox* SettingsWindow::flagSwitch(UIPreferences::Flag flag, const std::string& title) {
  std::shared_ptr<UIPreferences> prefs = in_.preferences;
  return toggle(title, prefs->flag(flag), [prefs, flag](bool on) { prefs->setFlag(flag, on); });
}

void SettingsWindow::switchRow(SettingsGroup& rows, bool Preferences::*field,
                               const std::string& title, const std::string& explanation,
                               std::optional<SettingsRow> link) {
  rows.add(new SettingsFormRow(title, explanation, settingSwitch(field, title), link));
}

void SettingsWindow::switchRow(SettingsGroup& rows, UIPreferences::Flag flag,
                               const std::string& title, const std::string& explanation,
                               std::optional<SettingsRow> link) {
  rows.add(new SettingsFormRow(title, explanation, flagSwitch(flag, title), link));
}

SettingsGroup* SettingsWindow::group(QVBoxLayout& form, const std::string& header) {
  QWidget* body = form.parentWidget();
  if (form.count() > 0) form.addSpacing(int(Space::m));
  if (!header.empty()) {
    form.addWidget(sectionHeader(header, body));
    form.addSpacing(2);
  }
  auto* made = new SettingsGroup(body);
  form.addWidget(made);
  return made;
}

void SettingsWindow::note(QVBoxLayout& form, const std::string& text) {
  form.addSpacing(2);
  form.addWidget(footer(text, form.parentWidget()));
}

void SettingsWindow::present(QWidget* sheet) {
  if (sheet_) {
    sheet_->hide();
    sheet_->deleteLater();
  }
  sheet_ = sheet;
  if (!sheet) {
    if (shade_) shade_->hide();
    return;
  }
  if (!shade_) {
    shade_ = new QWidget(this);
    shade_->setObjectName(QStringLiteral("sheetShade"));
    shade_->setAutoFillBackground(true);
    QPalette colours = shade_->palette();
    colours.setColor(QPalette::Window, QColor(0, 0, 0, 150));
    shade_->setPalette(colours);
  }
  shade_->setGeometry(rect());
  shade_->show();
  shade_->raise();
  sheet->setParent(this);
  sheet->adjustSize();
  const QSize size = sheet->sizeHint()
                         .expandedTo(sheet->minimumSize())
                         .boundedTo(QSize(width() - 32, height() - 32));
  sheet->setGeometry((width() - size.width()) / 2, std::max(16, (height() - size.height()) / 3),
                     size.width(), size.height());
  sheet->show();
  sheet->raise();
  sheet->setFocus(Qt::OtherFocusReason);
}

// ---- General.

void SettingsWindow::buildGeneral(QVBoxLayout& form) {
  std::shared_ptr<UIPreferences> prefs = in_.preferences;
  SettingsGroup* rows = group(form, localized("While you play"));
  switchRow(*rows, UIPreferences::Flag::hideOnPlay,
            localized("Hide the library while a game plays"),
            localized("The window comes back when the game ends."));
  switchRow(*rows, UIPreferences::Flag::keepAwake,
            localized("Keep the computer awake while playing"),
            localized("The screen stays on and the computer doesn’t sleep while a game runs."));
  switchRow(*rows, UIPreferences::Flag::checkBeforePlay, localized("Check before play"),
            localized("Looks for known problems before a game starts."), SettingsRow::readyCheck);
  switchRow(*rows, UIPreferences::Flag::askHowItRan, localized("Ask how a game ran"),
            localized("After a session, asks once how it went."));
  // Only a build with a chat-app id can show the status there.
  const bool chatApp = in_.chatApp.value_or(
      std::string_view(Brand::discordApplicationID).find_first_not_of(" \t\n") !=
      std::string_view::npos);
  if (chatApp)
    switchRow(*rows, UIPreferences::Flag::discordStatus, localized("Show what you play on Discord"),
              {});
  switchRow(*rows, UIPreferences::Flag::couchOnController,
            localized("Couch mode with a controller"),
            localized("Opens couch mode when a controller connects."));

  auto* menuBar = new QComboBox;
  menuBar->setAccessibleName(QString::fromStdString(localized("Show in the tray")));
  for (MenuBarMode mode : allCases<MenuBarMode>())
    menuBar->addItem(QString::fromStdString(MenuBarModes::title(mode)),
                     QString::fromUtf8(rawValue(mode).data()));
  menuBar->setCurrentIndex(
      menuBar->findData(QString::fromUtf8(rawValue(prefs->menuBarMode()).data())));
  QObject::connect(menuBar, &QComboBox::activated, menuBar, [prefs, menuBar](int index) {
    if (auto mode = MenuBarModes::fromRaw(menuBar->itemData(index).toString().toStdString()))
      prefs->setMenuBarMode(*mode);
  });
  rows->add(new SettingsFormRow(localized("Show in the tray"),
                                localized("The tray item shows games and stores at a glance."),
                                menuBar));

  rows = group(form, localized("Notifications"));
  switchRow(*rows, UIPreferences::Flag::notifyGameReady, localized("When a game is ready to play"),
            {}, SettingsRow::notifications);
  switchRow(*rows, UIPreferences::Flag::notifySetup, localized("When a store is set up"), {});
  switchRow(*rows, UIPreferences::Flag::notifyUpdates, localized("When an update is installed"),
            {});

  rows = group(form, localized("Sharing"));
  switchRow(*rows, UIPreferences::Flag::shareFrameRates, localized("Share frame rates"),
            linux(localized("After a session of 5 minutes or more, sends the game, the computer’s "
                            "chip and memory and the session’s frame rates. Nothing else.")));
  switchRow(*rows, UIPreferences::Flag::showAdvanced, localized("Show advanced settings"),
            localized("Adds the advanced tab to each game’s settings."));
}

// ---- Games.

void SettingsWindow::buildGames(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  std::weak_ptr<AppModel> weak = in_.model;
  SettingsGroup* rows = group(form, localized("Library"));
  switchRow(*rows, &Preferences::scanCrossOver, localized("Find games in other Wine apps"),
            localized("Looks in CrossOver’s bottles for games to bring over."),
            SettingsRow::scanCrossOver);
  switchRow(*rows, &Preferences::showSteamArtwork, localized("Show Steam artwork"),
            localized("Covers and backdrops from Steam’s library pictures."));
  switchRow(*rows, &Preferences::gamesFirst, localized("Games before stores"),
            localized("The home shows your games ahead of the store shelf."));
  switchRow(*rows, &Preferences::largeStoreWindows, localized("Large store windows"),
            localized("Store clients open at a size that suits a large screen."));
  // Turning it off also calls off a countdown already running.
  auto* quit = toggle(localized(StoreQuitBook::settingTitle()),
                      in_.model->settings().quitStoreAfterPlay.value_or(false), [weak](bool on) {
                        if (auto model = weak.lock()) model->setQuitStoreAfterPlay(on);
                      });
  rows->add(new SettingsFormRow(localized(StoreQuitBook::settingTitle()),
                                localized(StoreQuitBook::settingNote()), quit));

  rows = group(form, localized("Stores"));
  const bool proxyOn = !in_.model->settings().proxyAutoDetect.empty();
  rows->add(new SettingsFormRow(localized("Find the proxy automatically"),
                                proxyOn
                                    ? localized("On for the stores you turned it on for.")
                                    : localized("Store clients use the desktop’s proxy settings."),
                                nullptr, SettingsRow::proxyAutoDetect));
  rows->add(new SettingsFormRow(
      localized("Battle.net regions"),
      localized("The regions whose Battle.net the library offers; set when you choose a store."),
      nullptr, SettingsRow::battlenetRegions));
  rows->add(new SettingsFormRow(
      localized("Storage"),
      linux(localized("Games, stores and engines live in ")) + Paths::dataRoot().string() + ".",
      nullptr, SettingsRow::storage));

  // Save backups place their section here.
  form.addSpacing(int(Space::m));
  auto* saves = new QWidget(body);
  saves->setObjectName(QStringLiteral("savesSection"));
  auto* savesLayout = new QVBoxLayout(saves);
  savesLayout->setContentsMargins(0, 0, 0, 0);
  if (in_.savesSection) {
    if (QWidget* section = in_.savesSection(saves)) savesLayout->addWidget(section);
  } else {
    QPointer<SettingsWindow> self(this);
    savesLayout->addWidget(new SavesSection({.saves = in_.model->ports().saves,
                                             .picker = in_.model->filePicker,
                                             .confirm = in_.confirm,
                                             .openFolder = {},
                                             .demo = in_.model->isDemo,
                                             .present =
                                                 [self](QWidget* sheet) {
                                                   if (self) self->present(sheet);
                                                 }},
                                            saves));
  }
  form.addWidget(saves);
}

// ---- Game Defaults.

void SettingsWindow::buildGameDefaults(QVBoxLayout& form) {
  SettingsGroup* rows = group(form, localized("Every game starts with these"));
  switchRow(*rows, &Preferences::performanceHUD, localized("Performance overlay"),
            localized("Shows the frame rate over the game."), SettingsRow::graphics);
  switchRow(*rows, &Preferences::rawMouseForAddedGames,
            localized("Raw mouse input for added games"),
            localized("Mouse movement goes to the game unchanged."));
  switchRow(*rows, &Preferences::playStationAsXbox, localized("PlayStation controllers as Xbox"),
            localized("Games see a PlayStation controller as an Xbox one."));
  switchRow(*rows, &Preferences::performanceSwitchesOff,
            localized("Leave performance switches off"),
            localized("New games start without the engine’s speed-ups."));
  note(form, localized("A game’s own settings win over these."));
}

// ---- Shaders.

std::optional<double> SettingsWindow::Usage::fraction() const {
  if (!limit) return std::nullopt;
  if (*limit <= 0) return 1.0;
  return double(bytes) / double(*limit);
}

std::optional<SettingsWindow::Usage> SettingsWindow::usage(const OwnPipelineCache::Summary& cache,
                                                           ShaderCacheSize size,
                                                           std::uint64_t memory) {
  if (cache.bytes <= 0) return std::nullopt;
  Usage made{.bytes = cache.compiledBytes.value_or(cache.bytes), .limit = std::nullopt};
  if (size != ShaderCacheSize::unlimited) made.limit = budgetMB(size, memory) * 1'048'576;
  return made;
}

std::string SettingsWindow::usageText(const Usage& usage) {
  if (usage.limit)
    return localized("%@ of %@ used", "Saved shaders against their size",
                     {binaryText(usage.bytes), binaryText(*usage.limit)});
  return localized("%@ used", "Saved shaders without a size", {binaryText(usage.bytes)});
}

std::string SettingsWindow::lastUsedSentence(std::optional<Date> lastUsed, Date now) {
  if (!lastUsed) return {};
  const Date when = std::min(*lastUsed, now);
  return localized("Last used %@.", "When a store's saved shaders were last used",
                   {relativeText(now.secondsSince(when))});
}

std::string SettingsWindow::pipelineDetail(const OwnPipelineCache::Summary& cache, Date now) {
  std::vector<std::string> sentences;
  if (cache.learned < 1)
    sentences.push_back(localized("More are learned as you play."));
  else
    sentences.push_back(localized("%@ of %@ ready before launch.", "",
                                  {countText(std::min(cache.learned, cache.ready)),
                                   countText(cache.learned)}));
  if (std::string last = lastUsedSentence(cache.lastUsed, now); !last.empty())
    sentences.push_back(std::move(last));
  return Phrase::joinSentences(sentences);
}

std::string SettingsWindow::savedDetail(const ShaderCache::Summary& summary, Date now) {
  const OwnPipelineCache::Summary cache = summary.pipelineCache.value_or(OwnPipelineCache::Summary{});
  const std::string total =
      ByteCount::fileText(ByteCount::saturatingAdd(summary.translatedBytes, cache.bytes));
  std::vector<std::string> sentences;
  if (cache.learned < 1)
    sentences.push_back(
        localized("%@ of saved shaders. More are learned as you play.", "", {total}));
  else
    sentences.push_back(localized("%@ of saved shaders, %@ of %@ ready before launch.", "",
                                  {total, countText(std::min(cache.learned, cache.ready)),
                                   countText(cache.learned)}));
  if (std::string last = lastUsedSentence(cache.lastUsed, now); !last.empty())
    sentences.push_back(std::move(last));
  return Phrase::joinSentences(sentences);
}

std::string SettingsWindow::detail(const ShaderCache::Summary& summary, bool packCounts,
                                   bool pipelineCache, Date now) {
  if (summary.isEmpty()) return localized("Nothing saved yet. Shaders are saved as you play.");
  if (pipelineCache) return savedDetail(summary, now);
  const std::string translated = ByteCount::fileText(summary.translatedBytes);
  if (summary.learnedPipelines > 0 && packCounts)
    return localized("%@ of translated shaders, %@ ready before launch.", "",
                     {translated, countText(summary.learnedPipelines)});
  return localized("%@ of translated shaders. More are learned as you play.", "", {translated});
}

std::string SettingsWindow::sizeLabel(ShaderCacheSize size, std::uint64_t memory) {
  if (size != ShaderCacheSize::automatic) return ombrel::title(size);
  return localized("Automatic (%@)", "", {binaryText(budgetMB(size, memory) * 1'048'576)});
}

std::string SettingsWindow::clearQuestion(Store store) {
  return localized("Clear %@ shaders?", "", {store::title(store)});
}

std::vector<SettingsWindow::WarmUp> SettingsWindow::warmUps(const std::vector<GameItem>& games) {
  std::vector<const GameItem*> kept;
  for (const GameItem& game : games)
    if (game.inLibrary && game.tip) kept.push_back(&game);
  std::vector<WarmUp> rows;
  for (const GameItem* game : kept) {
    const bool alike = std::any_of(kept.begin(), kept.end(), [&](const GameItem* other) {
      return other->id != game->id && other->title == game->title;
    });
    std::string title = game->title;
    if (alike && game->store) title += localized(", ") + store::title(*game->store);
    rows.push_back({game->id, std::move(title), *game->tip});
  }
  return rows;
}

std::string SettingsWindow::clearMessage(Store store, const std::vector<GameItem>& games) {
  std::vector<std::string> sentences{clearDetail(store)};
  for (const GameItem& game : games) {
    if (!game.inLibrary || game.store != store || !game.tip || !game.tip->code) continue;
    sentences.push_back(localized("In %@, warm-up code %@ rebuilds them in 5 to 10 minutes.", "",
                                  {game.title, *game.tip->code}));
  }
  return Phrase::joinSentences(sentences);
}

std::string SettingsWindow::clearDetail(Store) {
  return linux(
      localized("Clearing deletes the shaders saved on this Mac. Until they are built "
                "again, matches hitch the way they did on the first day."));
}

void SettingsWindow::loadShaders() {
  const long long load = ++shaderLoads_;
  std::weak_ptr<bool> alive = alive_;
  QPointer<SettingsWindow> self(this);
  std::function<ShaderCache::Summary(Store)> read = in_.shaderSummary;
  in_.background([alive, self, load, read] {
    std::map<Store, ShaderCache::Summary> found;
    for (Store store : allCases<Store>()) found[store] = read(store);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, self, load, found = std::move(found)] {
          // Only the newest reading lands: an older one would show sizes from before a clear.
          if (alive.expired() || !self || self->shaderLoads_ != load) return;
          self->shaders_ = found;
          self->refresh();
        },
        Qt::QueuedConnection);
  });
}

void SettingsWindow::clearShaders(Store store) {
  bool yes = true;
  if (in_.confirm) {
    yes = in_.confirm(this, clearQuestion(store),
                      clearMessage(store, in_.model->currentView()->games));
  } else {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(clearQuestion(store)),
                    QString::fromStdString(clearQuestion(store)), QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        QString::fromStdString(clearMessage(store, in_.model->currentView()->games)));
    QPushButton* clear = box.addButton(QString::fromStdString(localized("Clear Shaders")),
                                       QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    yes = box.clickedButton() == static_cast<QAbstractButton*>(clear);
  }
  // A demo's dialog only closes.
  if (!yes || in_.model->isDemo) return;
  std::weak_ptr<bool> alive = alive_;
  QPointer<SettingsWindow> self(this);
  in_.model->clearShaders(store, [alive, self] {
    if (alive.expired() || !self) return;
    self->loadShaders();
  });
}

void SettingsWindow::buildShaders(QVBoxLayout& form) {
  const bool busy = shown_->busy;
  const bool fixed = in_.model->isDemo;
  const ShaderCacheSize cacheSize = shown_->settings.shaderCacheSize;
  const Date now = Environment::of(this).now();
  SettingsGroup* rows = group(form, localized("Shaders"));
  const std::vector<Store> offered = in_.model->viewStores();
  bool first = true;
  for (Store store : allCases<Store>()) {
    const auto found = shaders_.find(store);
    const ShaderCache::Summary summary =
        found == shaders_.end() ? ShaderCache::Summary{} : found->second;
    const bool hasCache = !summary.isEmpty();
    if (!hasCache && std::find(offered.begin(), offered.end(), store) == offered.end()) continue;
    auto* clear = rowButton(localized("Clear…"));
    clear->setAccessibleName(
        QString::fromStdString(localized("Clear %@ shaders", "", {store::title(store)})));
    clear->setEnabled(hasCache && !busy);
    QObject::connect(clear, &QAbstractButton::clicked, this,
                     [this, store] { clearShaders(store); });
    const std::optional<Usage> used =
        shown_->pipelineCache && summary.pipelineCache
            ? usage(*summary.pipelineCache, cacheSize, *in_.memory)
            : std::nullopt;
    // A link to the shaders marks the first store's row.
    auto* row = new SettingsFormRow(
        store::title(store),
        used ? std::string{}
             : detail(summary, fixed || shown_->packV2, shown_->pipelineCache, now),
        clear, first ? std::optional<SettingsRow>(SettingsRow::shaders) : std::nullopt);
    if (used) {
      auto* line = new QWidget;
      auto* meter = new QHBoxLayout(line);
      meter->setContentsMargins(0, 0, 0, 0);
      meter->setSpacing(int(Space::xs));
      if (const std::optional<double> fraction = used->fraction()) {
        auto* bar = new MeterBar(*fraction, used->isOver() ? Color::foil : Brand::stoneColor, 4,
                                 line);
        // 160 wide, narrower only where the window leaves less room.
        bar->setMinimumWidth(96);
        bar->setMaximumWidth(160);
        bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        meter->addWidget(bar, 1, Qt::AlignVCenter);
      }
      const std::string text = usageText(*used);
      const FontToken small{12, FontWeight::regular, FontDesign::standard};
      TextBlock* amount = textLine(text, small, Brand::stoneColor, line);
      // The amounts stay on one line beside the bar.
      amount->setMinimumWidth(
          QFontMetrics(qFont(small)).horizontalAdvance(QString::fromStdString(text)) + 2);
      meter->addWidget(amount, 0, Qt::AlignVCenter);
      meter->addStretch(0);
      line->setAccessibleName(QString::fromStdString(localized("Saved shaders")));
      line->setAccessibleDescription(QString::fromStdString(text));
      row->addLine(line);
      row->addLine(textLine(pipelineDetail(*summary.pipelineCache, now),
                            FontToken{12, FontWeight::regular, FontDesign::standard},
                            Brand::stoneColor, nullptr));
      if (used->isOver())
        row->addLine(textLine(localized("Over the size you chose, so the least used shaders "
                                        "make room for new ones."),
                              FontToken{12, FontWeight::regular, FontDesign::standard},
                              Color::foil, nullptr));
    }
    rows->add(row);
    first = false;
  }
  if (first)
    rows->add(new SettingsFormRow(localized("Nothing saved yet. Shaders are saved as you play."),
                                  {}, nullptr));
  note(form, linux(localized(std::string(Brand::name) +
                             " keeps every shader your games use, so they load instead of "
                             "compiling mid-match, even after a restart. Stutter on new effects "
                             "fades with each session. Clear them only if graphics look wrong "
                             "after a game update.")));

  if (fixed || shown_->pipelineCache) buildShaderSize(form);
  buildWarmUps(form);
}

void SettingsWindow::buildShaderSize(QVBoxLayout& form) {
  std::weak_ptr<AppModel> weak = in_.model;
  auto* size = new QComboBox;
  size->setAccessibleName(QString::fromStdString(localized("Shader cache size")));
  for (ShaderCacheSize each : allCases<ShaderCacheSize>()) {
    size->addItem(QString::fromStdString(sizeLabel(each, *in_.memory)),
                  QString::fromUtf8(rawValue(each).data()));
  }
  size->setCurrentIndex(
      size->findData(QString::fromUtf8(rawValue(in_.model->settings().shaderCacheSize).data())));
  QObject::connect(size, &QComboBox::activated, size, [weak, size](int index) {
    const auto chosen =
        enumFromRaw<ShaderCacheSize>(size->itemData(index).toString().toStdString());
    auto model = weak.lock();
    if (!chosen || !model) return;
    Preferences next = model->settings();
    next.shaderCacheSize = *chosen;
    model->setSettings(std::move(next));
  });
  SettingsGroup* rows = group(form, {});
  rows->add(new SettingsFormRow(localized("Shader cache size"), {}, size));
  note(form, localized("How much space each game’s saved shaders may use. Bigger keeps more "
                       "ready for big games, so fewer effects stutter the first time; it only "
                       "costs disk space, and %@ always leaves 2 GB free. Applies the next time "
                       "a game starts.",
                       "", {std::string(Brand::name)}));
}

void SettingsWindow::buildWarmUps(QVBoxLayout& form) {
  const std::vector<WarmUp>& tips = shown_->warmUps;
  if (tips.empty()) return;
  if (!copied_) copied_ = new CopyGroup(this);
  SettingsGroup* rows = group(form, localized("Warm-up"));
  for (const WarmUp& tip : tips) {
    std::string detail = tip.tip.text;
    if (tip.tip.credit) detail += "\n" + *tip.tip.credit;
    QWidget* control = nullptr;
    if (tip.tip.code) {
      control = new QWidget;
      auto* line = new QHBoxLayout(control);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(int(Space::s));
      auto* code = new QLabel(QString::fromStdString(*tip.tip.code), control);
      code->setTextFormat(Qt::PlainText);
      code->setTextInteractionFlags(Qt::TextSelectableByMouse);
      code->setFont(qFont(FontToken{13, FontWeight::semibold, FontDesign::monospaced}));
      line->addWidget(code);
      auto* copy = rowButton(localized("Copy Code"));
      copy->setParent(control);
      line->addWidget(copy);
      CopyButton::Options options;
      options.title = localized("Copy Code");
      options.shared = copied_;
      options.id = tip.id;
      const std::string text = *tip.tip.code;
      new CopyButton(copy, options,
                     [text](std::function<void(bool)> done) { done(Pasteboard::copy(text)); });
    }
    rows->add(new SettingsFormRow(tip.title, detail, control));
  }
}

// ---- Engine.

void SettingsWindow::buildEngine(QVBoxLayout& form) {
  std::weak_ptr<AppModel> weak = in_.model;
  SettingsGroup* rows = group(form, localized("Engine"));
  auto* repair = rowButton(localized("Repair…"));
  repair->setEnabled(!shown_->busy);
  QObject::connect(repair, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->repairEngine();
  });
  std::string inUse = shown_->engineVersion ? *shown_->engineVersion
                                            : localized(
                                                  "The engine installs the first time you "
                                                  "press Play.");
  if (shown_->engineVersion && shown_->usingPrevious)
    inUse = localized("%@, the previous one.", "", {*shown_->engineVersion});
  rows->add(new SettingsFormRow(localized("Engine in use"), inUse, repair, SettingsRow::engine));
  rows->add(new SettingsFormRow(
      localized("Previous version"),
      shown_->previousEngine ? *shown_->previousEngine
                             : localized("None yet. The version before an update is kept here."),
      nullptr));
  rows->add(new SettingsFormRow(
      localized("Use the previous engine"),
      localized("Goes back to the version before the last update."),
      settingSwitch(&Preferences::usePreviousEngine, localized("Use the previous engine"))));

  rows = group(form, localized("Updates"));
  rows->add(new SettingsFormRow(
      localized("Install engine updates"),
      localized("New engine versions are checked for and installed in the background."),
      settingSwitch(&Preferences::installEngineUpdates, localized("Install engine updates"))));
  rows->add(new SettingsFormRow(
      localized("Try test versions"), localized("Offers engine versions still being tested."),
      flagSwitch(UIPreferences::Flag::testVersions, localized("Try test versions"))));
  auto* check = rowButton(localized("Check Now"));
  check->setToolTip(QString::fromStdString(
      localized("Reads the status again and looks for engine and game list updates.")));
  check->setEnabled(!shown_->feedLine && !in_.model->isDemo);
  QObject::connect(check, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->refreshSupportStatus();
  });
  rows->add(new SettingsFormRow(localized("Check for engine updates"),
                                shown_->feedLine ? *shown_->feedLine
                                                 : localized("Looks for a newer engine and game "
                                                             "list now."),
                                check));
}

// ---- Support.

void SettingsWindow::removeApp() {
  if (shown_ && shown_->support.removing) return;
  QPointer<SettingsWindow> self(this);
  present(new RemoveAppSheet({.model = in_.model,
                              .dismiss =
                                  [self] {
                                    if (self) self->present(nullptr);
                                  },
                              .openURL = in_.openURL,
                              .background = in_.background,
                              .measure = {}}));
}

void SettingsWindow::buildStatus(QVBoxLayout& form) {
  namespace Lines = SupportStatusLines;
  std::weak_ptr<AppModel> weak = in_.model;
  const bool demo = in_.model->isDemo;
  SettingsGroup* rows = group(form, localized("Status"));
  // The app and its update.
  const Lines::Look app = Lines::updateLook(shown_->update);
  QuietButton* check = nullptr;
  if (in_.model->updates && in_.model->updates->isRunning()) {
    check = rowButton(localized("Check for Updates"));
    check->setEnabled(in_.model->updates->canCheck());
    QObject::connect(check, &QAbstractButton::clicked, this, [weak] {
      if (auto model = weak.lock()) model->checkForUpdates();
    });
  }
  rows->add(statusRow(app, std::string(Brand::name) + " " + in_.versionLine, check, rows));
  // The engine, with the way to its pane.
  const Issue* issue = Lines::engineIssue(shown_->issues);
  EngineInfo engine;
  engine.version = shown_->engineVersion;
  engine.previousVersion = shown_->previousEngine;
  engine.usingPrevious = shown_->usingPrevious;
  auto* open = rowButton(SettingLink::settings(SettingsRow::engine).openTitle());
  QObject::connect(open, &QAbstractButton::clicked, this, [this, demo] {
    if (demo) return;
    in_.router->show(SettingsRow::engine);
    followRouter();
  });
  rows->add(statusRow(Lines::engineLook(engine, issue), Lines::engineText(engine), open, rows));
  const auto [listLook, listText] = Lines::gameListLine(shown_->support.catalogRevision);
  rows->add(statusRow(listLook, listText, nullptr, rows));
  // The stores the player uses.
  for (Store store : Lines::shownStores(shown_->stores)) {
    const StoreItem* item = Lines::item(shown_->stores, store);
    const Lines::Look look = Lines::storeLook(item);
    const std::string text = Lines::storeText(store, item);
    const bool repairable = store == Store::steam && item &&
                            !std::holds_alternative<StoreItem::State::NotSetUp>(item->state.value);
    if (!repairable) {
      rows->add(statusRow(look, text, nullptr, rows));
      continue;
    }
    const std::optional<std::string> blocker = demo ? std::nullopt : shown_->repairBlocker;
    const auto* working = std::get_if<SupportStatus::Working>(&shown_->support.steamRepair);
    auto* below = new QWidget;
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(16, 0, 0, 0);
    belowLayout->setSpacing(2);
    belowLayout->addWidget(textLine(Lines::repairText(shown_->support.steamRepair, blocker),
                                    FontToken{12, FontWeight::regular, FontDesign::standard},
                                    Brand::stoneColor, below));
    if (working) {
      auto* progress = new ProgressLine(working->fraction, below);
      progress->setMaximumWidth(260);
      belowLayout->addWidget(progress);
    }
    auto* repair = rowButton(localized("Repair Steam"));
    repair->setEnabled(!blocker && !working && shown_->steamWork.empty());
    QObject::connect(repair, &QAbstractButton::clicked, this, [weak] {
      if (auto model = weak.lock()) model->repairSteam();
    });
    rows->add(statusRow(look, text, repair, rows, below));
  }
  // Reads everything again.
  auto* footerRow = new QWidget(form.parentWidget());
  auto* footerLayout = new QHBoxLayout(footerRow);
  footerLayout->setContentsMargins(10, 4, 4, 0);
  footerLayout->setSpacing(int(Space::s));
  if (shown_->feedLine)
    footerLayout->addWidget(textLine(*shown_->feedLine,
                                     FontToken{11.5, FontWeight::regular, FontDesign::standard},
                                     Color::ash, footerRow));
  footerLayout->addStretch(1);
  auto* again = rowButton(localized("Check Now"));
  again->setObjectName(QStringLiteral("checkNow"));
  again->setToolTip(QString::fromStdString(
      localized("Reads the status again and looks for engine and game list updates.")));
  QObject::connect(again, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->refreshSupportStatus();
  });
  footerLayout->addWidget(again);
  form.addWidget(footerRow);
}

void SettingsWindow::buildSupport(QVBoxLayout& form) {
  std::weak_ptr<AppModel> weak = in_.model;
  const bool demo = in_.model->isDemo;
  const std::string name = Brand::name;
  const auto openURL = [this, demo](const std::string& address) {
    if (!demo && in_.openURL && !address.empty()) in_.openURL(address);
  };
  buildStatus(form);

  SettingsGroup* rows = group(form, {});
  auto* help = rowButton(localized("Open Help"));
  QObject::connect(help, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->showHelp(std::nullopt, std::nullopt);
  });
  rows->add(new SettingsFormRow(
      localized("%@ Help", "", {name}),
      localized("A page for every problem %@ can show and how to fix it, and for how some "
                "settings work. Works without an internet connection.",
                "", {name}),
      help));
  auto* website = rowButton(localized("Open Website"));
  QObject::connect(website, &QAbstractButton::clicked, this,
                   [openURL] { openURL(Brand::gamesPage()); });
  rows->add(new SettingsFormRow(localized("What Runs on %@", "", {name}),
                                localized("Which games run, which don’t yet, and why."), website));

  rows = group(form, {});
  if (std::string_view(Brand::communityChat).find_first_not_of(" \t\n") != std::string_view::npos) {
    auto* join = rowButton(localized("Join Our Discord"));
    QObject::connect(join, &QAbstractButton::clicked, this,
                     [openURL] { openURL(Brand::communityChat); });
    rows->add(new SettingsFormRow(
        localized("%@ Community", "", {name}),
        localized("Ask other players, get help, share how your games run and hear news first, "
                  "on Discord."),
        join));
  }
  const std::optional<std::string> played = shown_->selectedPlayed;
  std::optional<std::string> playedTitle;
  if (played) {
    const std::shared_ptr<const ViewState> view = in_.model->currentView();
    if (const GameItem* game = view->game(*played)) playedTitle = game->title;
  }
  auto* report = rowButton(localized("Report How a Game Runs…"));
  QObject::connect(report, &QAbstractButton::clicked, this, [this, played, demo] {
    if (!demo && in_.requestLibrary) in_.requestLibrary(LibraryCommand::reportGame(played));
  });
  rows->add(new SettingsFormRow(
      localized("Report How a Game Runs"),
      playedTitle ? localized("Asks how %@ ran, in the library window. You can send your answer "
                              "or e-mail it.",
                              "", {*playedTitle})
                  : localized("Lists the games you played, in the library window, to answer for "
                              "each."),
      report));
  auto* contact = rowButton(localized("Contact Support…"));
  QObject::connect(contact, &QAbstractButton::clicked, this, [this] {
    if (in_.contactSupport && !in_.model->isDemo) in_.contactSupport();
  });
  rows->add(new SettingsFormRow(localized("Contact Support"), Brand::supportAddress, contact));

  rows = group(form, {});
  auto* exportButton = rowButton(localized("Export Diagnostics…"));
  exportButton->setEnabled(!shown_->busy);
  QObject::connect(exportButton, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->exportDiagnostics();
  });
  rows->add(new SettingsFormRow(
      localized("Diagnostics"),
      localized("Saves logs and a short system summary to send with a support request. No account "
                "details; your home folder is masked."),
      exportButton));
  auto* logs = rowButton(localized("Show Logs"));
  QObject::connect(logs, &QAbstractButton::clicked, this, [weak] {
    auto model = weak.lock();
    if (model && !model->isDemo) model->showLogs();
  });
  rows->add(new SettingsFormRow(
      localized("Logs"), linux(localized("The logs %@ keeps on this Mac.", "", {name})), logs));
  auto* preset = new QComboBox;
  preset->setAccessibleName(QString::fromStdString(localized("Logging for support")));
  preset->addItem(QString::fromStdString(localized("Off")), QString());
  for (DebugPreset each : debug_preset::allCases())
    preset->addItem(QString::fromStdString(presetTitle(each)),
                    QString::fromUtf8(rawValue(each).data()));
  const std::optional<DebugLoggingPlan>& plan = shown_->plan;
  preset->setCurrentIndex(plan ? preset->findData(QString::fromUtf8(rawValue(plan->preset).data()))
                               : 0);
  QObject::connect(preset, &QComboBox::activated, preset, [weak, preset](int index) {
    auto model = weak.lock();
    if (!model) return;
    model->setDebugPreset(debug_preset::fromRaw(preset->itemData(index).toString().toStdString()));
  });
  std::string planText =
      localized("Extra logs for a few sessions, to send with a support request.");
  if (plan) {
    planText = plan->sessionsLeft == 1
                   ? localized("%@ is on for one more session. It turns itself off after that.", "",
                               {presetTitle(plan->preset)})
                   : localized("%@ is on for %@ more sessions. It turns itself off after that.", "",
                               {presetTitle(plan->preset), std::to_string(plan->sessionsLeft)});
  }
  rows->add(new SettingsFormRow(localized("Logging for support"), planText, preset,
                                SettingsRow::debugLogging));
  auto* helpRow = new QWidget(form.parentWidget());
  auto* helpLayout = new QHBoxLayout(helpRow);
  helpLayout->setContentsMargins(0, 4, 4, 0);
  helpLayout->addStretch(1);
  helpLayout->addWidget(new HelpMarkButton(localized("logging for support"), [weak] {
    if (auto model = weak.lock()) model->showHelp(std::string("logging-presets"), std::nullopt);
  }));
  form.addWidget(helpRow);

  rows = group(form, {});
  auto* remove =
      new TextActionButton(QString::fromStdString(localized("Remove %@…", "", {name})), true);
  remove->setObjectName(QStringLiteral("removeApp"));
  remove->setAccessibleDescription(QString::fromStdString(
      localized("Opens a confirmation first. Nothing moves until you confirm.")));
  remove->setEnabled(!shown_->support.removing);
  QObject::connect(remove, &QAbstractButton::clicked, this, [this] { removeApp(); });
  rows->add(new SettingsFormRow(
      localized("Remove %@", "", {name}),
      localized("Moves %@ and what it installed to the Trash, then quits. You choose whether your "
                "games stay.",
                "", {name}),
      remove));
}

// ---- About.

void SettingsWindow::buildAbout(QVBoxLayout& form) {
  SettingsGroup* rows = group(form, std::string(Brand::name));
  rows->add(new SettingsFormRow(localized("Version"), in_.versionLine, nullptr));
  rows->add(new SettingsFormRow(
      localized("Engine"),
      shown_->engineVersion ? *shown_->engineVersion : localized("Not installed yet."), nullptr));

  rows = group(form, localized("Open-source notices"));
  QPointer<SettingsWindow> self(this);
  const std::optional<std::string> engine = shown_->engineVersion;
  auto* notices = rowButton(localized("Show Notices…"));
  notices->setObjectName(QStringLiteral("showNotices"));
  QObject::connect(notices, &QAbstractButton::clicked, this, [self, engine] {
    if (!self) return;
    auto* view = new AcknowledgementsView({.engineVersion = engine});
    view->setDismiss([self] {
      if (self) self->present(nullptr);
    });
    self->present(view);
  });
  rows->add(new SettingsFormRow(
      localized("Licences"),
      localized("%@ is built with open-source software. Each one’s licence and notices, as "
                "this computer’s packages keep them.",
                "", {std::string(Brand::name)}),
      notices));
  std::string names;
  for (const AcknowledgementsView::Document& document : AcknowledgementsView::ownDocuments()) {
    if (!names.empty()) names += ", ";
    names += document.name;
  }
  note(form, names + ".");
}

}  // namespace ombrel
