#include "ui/settings/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/brand.h"
#include "base/paths.h"
#include "base/platform_words.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/ports/ui_preferences.h"
#include "platform/system_facts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/saves_section.h"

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

// A pane's entry in the sidebar: the raised ground while chosen, a faint one on hover.
class PaneButton final : public KitButton {
 public:
  PaneButton(const QString& title, QWidget* parent) : KitButton(parent) {
    setText(title);
    setCheckable(true);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
  }
  QSize sizeHint() const override { return {sidebarWidth - 16, 30}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::raisedColor));
      painter.drawRoundedRect(area, Radius::s, Radius::s);
      painter.setBrush(qColor(Brand::garnetLitColor));
      painter.drawRoundedRect(QRectF(area.left() + 2, area.top() + 7, 2, area.height() - 14), 1, 1);
    } else if (state().hover) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::creamColor, 0.04));
      painter.drawRoundedRect(area, Radius::s, Radius::s);
    }
    painter.setFont(qFont(FontToken{13, isChecked() ? FontWeight::medium : FontWeight::regular,
                                    FontDesign::standard}));
    painter.setPen(qColor(isChecked() ? Brand::creamColor : Brand::stoneColor));
    painter.drawText(rect().adjusted(12, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

// The sidebar's ground.
class Sidebar final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::panelColor));
    painter.fillRect(QRect(width() - 1, 0, 1, height()), qColor(Color::hairline(false, false)));
  }
};

QWidget* sectionHeader(const std::string& title, QWidget* parent) {
  auto* label = textLine(title, FontToken{11.5, FontWeight::medium, FontDesign::standard},
                         Color::ash, parent);
  label->setContentsMargins(10, 0, 0, 0);
  return label;
}

QWidget* footer(const std::string& text, QWidget* parent) {
  auto* label =
      textLine(text, FontToken{11.5, FontWeight::regular, FontDesign::standard}, Color::ash, parent);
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

std::string sizeText(std::int64_t bytes) {
  const double gb = double(bytes) / 1e9;
  if (gb >= 1) {
    const double rounded = std::round(gb * 10) / 10;
    std::string text = fmt::format("{:.1f}", rounded);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text + " GB";
  }
  return fmt::format("{} MB", std::max<std::int64_t>(0, std::llround(double(bytes) / 1e6)));
}

}  // namespace

// ---- Rows.

SettingsFormRow::SettingsFormRow(const std::string& title, const std::string& explanation,
                                 QWidget* control, std::optional<SettingsRow> row,
                                 QWidget* parent)
    : QWidget(parent), title_(title), row_(row), control_(control) {
  setObjectName(QString::fromStdString("settingsRow:" + title));
  setAccessibleName(QString::fromStdString(title));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 6, 4, 6);
  layout->setSpacing(int(Space::m));
  auto* text = new QVBoxLayout;
  text->setSpacing(3);
  text->addWidget(
      textLine(title, FontToken{13, FontWeight::medium, FontDesign::standard}, Brand::creamColor,
               this));
  if (!explanation.empty())
    text->addWidget(textLine(explanation, FontToken{12, FontWeight::regular, FontDesign::standard},
                             Brand::stoneColor, this));
  layout->addLayout(text, 1);
  if (control_) {
    control_->setParent(this);
    layout->addWidget(control_, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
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
  std::optional<std::string> removalProblem;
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
  made.removalProblem = removalProblem_;
  return made;
}

// ---- The window.

SettingsWindow::SettingsWindow(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), alive_(std::make_shared<bool>(true)) {
  if (!in_.preferences) in_.preferences = in_.model->ports().uiPreferences;
  if (!in_.router) in_.router = std::make_shared<LiveSettingsRouter>();
  if (!in_.shaderSummary) in_.shaderSummary = [](Store store) { return ShaderCache::summary(store); };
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

  auto* sidebar = new Sidebar(this);
  sidebar->setFixedWidth(sidebarWidth);
  auto* list = new QVBoxLayout(sidebar);
  list->setContentsMargins(8, 16, 8, 16);
  list->setSpacing(2);
  for (SettingsPane pane : panes()) {
    auto* button = new PaneButton(QString::fromStdString(title(pane)), sidebar);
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

  showPane(in_.router->pane().value_or(SettingsPane::general));
  followRouter();
}

SettingsWindow::~SettingsWindow() { *alive_ = false; alive_.reset(); }

const std::vector<SettingsPane>& SettingsWindow::panes() {
  static const std::vector<SettingsPane> all{SettingsPane::general, SettingsPane::games,
                                             SettingsPane::graphics, SettingsPane::shaders,
                                             SettingsPane::engine,  SettingsPane::support,
                                             SettingsPane::about};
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
  for (auto& [id, button] : paneButtons_) button->setChecked(id == pane);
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

// ---- General.

void SettingsWindow::buildGeneral(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  std::shared_ptr<UIPreferences> prefs = in_.preferences;
  auto flagRow = [&](UIPreferences::Flag flag, const std::string& title,
                     const std::string& explanation, std::optional<SettingsRow> row = {}) {
    form.addWidget(new SettingsFormRow(
        title, explanation,
        toggle(title, prefs->flag(flag), [prefs, flag](bool on) { prefs->setFlag(flag, on); }),
        row, body));
  };

  form.addWidget(sectionHeader(localized("While you play"), body));
  flagRow(UIPreferences::Flag::hideOnPlay, localized("Hide the library while a game plays"),
          localized("The window comes back when the game ends."));
  flagRow(UIPreferences::Flag::keepAwake, localized("Keep the computer awake while playing"),
          localized("The screen stays on and the computer doesn’t sleep while a game runs."));
  flagRow(UIPreferences::Flag::checkBeforePlay, localized("Check before play"),
          localized("Looks for known problems before a game starts."), SettingsRow::readyCheck);
  flagRow(UIPreferences::Flag::askHowItRan, localized("Ask how a game ran"),
          localized("After a session, asks once how it went."));
  flagRow(UIPreferences::Flag::discordStatus, localized("Show what you play on Discord"), {});
  flagRow(UIPreferences::Flag::couchOnController, localized("Couch mode with a controller"),
          localized("Opens couch mode when a controller connects."));

  auto* menuBar = new QComboBox;
  menuBar->setAccessibleName(QString::fromStdString(localized("Show in the tray")));
  for (MenuBarMode mode : allCases<MenuBarMode>())
    menuBar->addItem(QString::fromStdString(MenuBarModes::title(mode)),
                     QString::fromUtf8(rawValue(mode).data()));
  menuBar->setCurrentIndex(menuBar->findData(QString::fromUtf8(rawValue(prefs->menuBarMode()).data())));
  QObject::connect(menuBar, &QComboBox::activated, menuBar, [prefs, menuBar](int index) {
    if (auto mode = MenuBarModes::fromRaw(menuBar->itemData(index).toString().toStdString()))
      prefs->setMenuBarMode(*mode);
  });
  form.addWidget(new SettingsFormRow(localized("Show in the tray"),
                                     localized("The tray item shows games and stores at a glance."),
                                     menuBar, std::nullopt, body));

  form.addSpacing(int(Space::s));
  form.addWidget(sectionHeader(localized("Notifications"), body));
  flagRow(UIPreferences::Flag::notifyGameReady, localized("When a game is ready to play"), {},
          SettingsRow::notifications);
  flagRow(UIPreferences::Flag::notifySetup, localized("When a store is set up"), {});
  flagRow(UIPreferences::Flag::notifyUpdates, localized("When an update is installed"), {});

  form.addSpacing(int(Space::s));
  form.addWidget(sectionHeader(localized("Sharing"), body));
  flagRow(UIPreferences::Flag::shareFrameRates, localized("Share frame rates"),
          linux(localized("After a session of 5 minutes or more, sends the game, the computer’s "
                          "chip and memory and the session’s frame rates. Nothing else.")));
  flagRow(UIPreferences::Flag::showAdvanced, localized("Show advanced settings"),
          localized("Adds the advanced tab to each game’s settings."));
}

// ---- Games.

void SettingsWindow::buildGames(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  std::weak_ptr<AppModel> weak = in_.model;
  auto settingRow = [&](bool Preferences::*field, const std::string& title,
                        const std::string& explanation, std::optional<SettingsRow> row = {}) {
    form.addWidget(new SettingsFormRow(
        title, explanation,
        toggle(title, in_.model->settings().*field,
               [weak, field](bool on) {
                 if (auto model = weak.lock()) {
                   Preferences next = model->settings();
                   next.*field = on;
                   model->setSettings(std::move(next));
                 }
               }),
        row, body));
  };
  form.addWidget(sectionHeader(localized("Library"), body));
  settingRow(&Preferences::scanCrossOver, localized("Find games in other Wine apps"),
             localized("Looks in CrossOver’s bottles for games to bring over."),
             SettingsRow::scanCrossOver);
  settingRow(&Preferences::showSteamArtwork, localized("Show Steam artwork"),
             localized("Covers and backdrops from Steam’s library pictures."));
  settingRow(&Preferences::gamesFirst, localized("Games before stores"),
             localized("The home shows your games ahead of the store shelf."));
  settingRow(&Preferences::largeStoreWindows, localized("Large store windows"),
             localized("Store clients open at a size that suits a large screen."));

  // Turning it off also calls off a countdown already running.
  auto* quit = toggle(localized(StoreQuitBook::settingTitle()),
                      in_.model->settings().quitStoreAfterPlay.value_or(false), [weak](bool on) {
                        if (auto model = weak.lock()) model->setQuitStoreAfterPlay(on);
                      });
  form.addWidget(new SettingsFormRow(localized(StoreQuitBook::settingTitle()),
                                     localized(StoreQuitBook::settingNote()), quit, std::nullopt,
                                     body));

  form.addSpacing(int(Space::s));
  form.addWidget(sectionHeader(localized("Stores"), body));
  const bool proxyOn = !in_.model->settings().proxyAutoDetect.empty();
  form.addWidget(new SettingsFormRow(
      localized("Find the proxy automatically"),
      proxyOn ? localized("On for the stores you turned it on for.")
              : localized("Store clients use the desktop’s proxy settings."),
      nullptr, SettingsRow::proxyAutoDetect, body));
  form.addWidget(new SettingsFormRow(
      localized("Battle.net regions"),
      localized("The regions whose Battle.net the library offers; set when you choose a store."),
      nullptr, SettingsRow::battlenetRegions, body));
  form.addWidget(new SettingsFormRow(
      localized("Storage"),
      linux(localized("Games, stores and engines live in ")) + Paths::dataRoot().string() + ".",
      nullptr, SettingsRow::storage, body));

  // Save backups place their section here.
  form.addSpacing(int(Space::s));
  auto* saves = new QWidget(body);
  saves->setObjectName(QStringLiteral("savesSection"));
  auto* savesLayout = new QVBoxLayout(saves);
  savesLayout->setContentsMargins(0, 0, 0, 0);
  if (in_.savesSection) {
    if (QWidget* section = in_.savesSection(saves)) savesLayout->addWidget(section);
  } else {
    savesLayout->addWidget(new SavesSection({.saves = in_.model->ports().saves,
                                             .picker = in_.model->filePicker,
                                             .confirm = in_.confirm,
                                             .openFolder = {},
                                             .demo = in_.model->isDemo},
                                            saves));
  }
  form.addWidget(saves);
}

// ---- Game Defaults.

void SettingsWindow::buildGameDefaults(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  std::weak_ptr<AppModel> weak = in_.model;
  auto settingRow = [&](bool Preferences::*field, const std::string& title,
                        const std::string& explanation, std::optional<SettingsRow> row = {}) {
    form.addWidget(new SettingsFormRow(
        title, explanation,
        toggle(title, in_.model->settings().*field,
               [weak, field](bool on) {
                 if (auto model = weak.lock()) {
                   Preferences next = model->settings();
                   next.*field = on;
                   model->setSettings(std::move(next));
                 }
               }),
        row, body));
  };
  form.addWidget(sectionHeader(localized("Every game starts with these"), body));
  settingRow(&Preferences::performanceHUD, localized("Performance overlay"),
             localized("Shows the frame rate over the game."), SettingsRow::graphics);
  settingRow(&Preferences::rawMouseForAddedGames, localized("Raw mouse input for added games"),
             localized("Mouse movement goes to the game unchanged."));
  settingRow(&Preferences::playStationAsXbox, localized("PlayStation controllers as Xbox"),
             localized("Games see a PlayStation controller as an Xbox one."));
  settingRow(&Preferences::performanceSwitchesOff, localized("Leave performance switches off"),
             localized("New games start without the engine’s speed-ups."));
  form.addWidget(footer(localized("A game’s own settings win over these."), body));
}

// ---- Shaders.

std::string SettingsWindow::shaderUsage(const ShaderCache::Summary& summary) {
  if (summary.isEmpty()) return {};
  if (summary.pipelineCache && !summary.pipelineCache->isEmpty()) {
    const auto& own = *summary.pipelineCache;
    return localized("%@ of saved shaders, %@ ready before launch.", "",
                     {sizeText(own.compiledBytes.value_or(own.bytes)), std::to_string(own.ready)});
  }
  if (summary.translatedBytes > 0)
    return localized("%@ of translated shaders. More are learned as you play.", "",
                     {sizeText(summary.translatedBytes)});
  return localized("%@ learned. More are learned as you play.", "",
                   {std::to_string(summary.learnedPipelines)});
}

std::string SettingsWindow::clearQuestion(Store store) {
  return localized("Clear %@ shaders?", "", {store::title(store)});
}

std::string SettingsWindow::clearDetail(Store) {
  return linux(localized("Clearing deletes the shaders saved on this Mac. Until they are built "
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
    yes = in_.confirm(this, clearQuestion(store), clearDetail(store));
  } else {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(clearQuestion(store)),
                    QString::fromStdString(clearQuestion(store)), QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(clearDetail(store)));
    QPushButton* clear =
        box.addButton(QString::fromStdString(localized("Clear Shaders")), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    yes = box.clickedButton() == static_cast<QAbstractButton*>(clear);
  }
  if (!yes) return;
  std::weak_ptr<bool> alive = alive_;
  QPointer<SettingsWindow> self(this);
  in_.model->clearShaders(store, [alive, self] {
    if (alive.expired() || !self) return;
    self->loadShaders();
  });
}

void SettingsWindow::buildShaders(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  const bool busy = shown_->busy;
  form.addWidget(sectionHeader(localized("Saved shaders"), body));
  const std::vector<Store> offered = in_.model->viewStores();
  bool any = false;
  bool first = true;
  for (Store store : allCases<Store>()) {
    const auto found = shaders_.find(store);
    const bool hasCache = found != shaders_.end() && !found->second.isEmpty();
    if (!hasCache && std::find(offered.begin(), offered.end(), store) == offered.end()) continue;
    any = true;
    auto* clear = new QuietButton(QString::fromStdString(localized("Clear…")));
    clear->setAccessibleName(QString::fromStdString(localized("Clear %@ shaders", "", {store::title(store)})));
    clear->setEnabled(hasCache && !busy);
    QObject::connect(clear, &QAbstractButton::clicked, this, [this, store] { clearShaders(store); });
    const std::string usage =
        hasCache ? shaderUsage(found->second)
                 : localized("Nothing saved yet. Shaders are saved as you play.");
    // A link to the shaders marks the first store's row.
    form.addWidget(new SettingsFormRow(
        store::title(store), usage, clear,
        first ? std::optional<SettingsRow>(SettingsRow::shaders) : std::nullopt, body));
    first = false;
  }
  if (!any)
    form.addWidget(
        footer(localized("Nothing saved yet. Shaders are saved as you play."), body));

  form.addSpacing(int(Space::s));
  std::weak_ptr<AppModel> weak = in_.model;
  auto* size = new QComboBox;
  size->setAccessibleName(QString::fromStdString(localized("Shader cache size")));
  for (ShaderCacheSize each : allCases<ShaderCacheSize>()) {
    std::string label = ombrel::title(each);
    if (each == ShaderCacheSize::automatic)
      label = localized("Automatic (%@)", "", {sizeText(budgetMB(each, *in_.memory) * 1'000'000)});
    size->addItem(QString::fromStdString(label), QString::fromUtf8(rawValue(each).data()));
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
  form.addWidget(new SettingsFormRow(
      localized("Shader cache size"),
      localized("How much space each game’s saved shaders may use. Applies the next time a game "
                "starts."),
      size, std::nullopt, body));
  form.addWidget(footer(linux(localized(std::string(Brand::name) +
                                        " keeps every shader your games use, so they load instead "
                                        "of compiling mid-match. Clear them only if graphics look "
                                        "wrong after a game update.")),
                        body));
}

// ---- Engine.

void SettingsWindow::buildEngine(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  std::weak_ptr<AppModel> weak = in_.model;
  form.addWidget(sectionHeader(localized("Engine"), body));
  auto* repair = new QuietButton(QString::fromStdString(localized("Repair…")));
  repair->setEnabled(!shown_->busy);
  QObject::connect(repair, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->repairEngine();
  });
  form.addWidget(new SettingsFormRow(
      localized("Engine in use"),
      shown_->engineVersion ? *shown_->engineVersion : localized("Not installed yet."), repair,
      SettingsRow::engine, body));
  auto settingRow = [&](bool Preferences::*field, const std::string& title,
                        const std::string& explanation) {
    form.addWidget(new SettingsFormRow(
        title, explanation,
        toggle(title, in_.model->settings().*field,
               [weak, field](bool on) {
                 if (auto model = weak.lock()) {
                   Preferences next = model->settings();
                   next.*field = on;
                   model->setSettings(std::move(next));
                 }
               }),
        std::nullopt, body));
  };
  settingRow(&Preferences::installEngineUpdates, localized("Install engine updates"),
             localized("New engine versions are checked for and installed in the background."));
  settingRow(&Preferences::usePreviousEngine, localized("Use the previous engine"),
             localized("Goes back to the version before the last update."));
  std::shared_ptr<UIPreferences> prefs = in_.preferences;
  form.addWidget(new SettingsFormRow(
      localized("Try test versions"), localized("Offers engine versions still being tested."),
      toggle(localized("Try test versions"), prefs->testVersions(),
             [prefs](bool on) { prefs->setFlag(UIPreferences::Flag::testVersions, on); }),
      std::nullopt, body));
}

// ---- Support.

void SettingsWindow::removeApp() {
  const OmbrelRemoval::PlanResult planned = in_.model->removalPlan(OmbrelRemoval::Choice::keepGames);
  if (const auto refusal = in_.model->removalRefusal()) {
    removalProblem_ = OmbrelRemoval::message(*refusal);
    refresh();
    return;
  }
  if (!planned.plan) {
    removalProblem_ = planned.error ? OmbrelRemoval::message(*planned.error)
                                    : localized("Nothing could be planned for removal.");
    refresh();
    return;
  }
  const std::string question = localized("Remove %@?", "", {std::string(Brand::name)});
  const std::string detail = localized(
      "Moves %@ and what it installed to the Trash, then quits. Your games stay where they are.",
      "", {std::string(Brand::name)});
  bool yes = false;
  if (in_.confirm) {
    yes = in_.confirm(this, question, detail);
  } else {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(question),
                    QString::fromStdString(question), QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(detail));
    QPushButton* remove = box.addButton(QString::fromStdString(localized("Move to Trash and Quit")),
                                        QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    yes = box.clickedButton() == static_cast<QAbstractButton*>(remove);
  }
  if (!yes) return;
  std::weak_ptr<bool> alive = alive_;
  QPointer<SettingsWindow> self(this);
  in_.model->removeApp(OmbrelRemoval::Choice::keepGames,
                       [alive, self](std::optional<std::string> problem) {
                         if (alive.expired() || !self || !problem) return;
                         self->removalProblem_ = *problem;
                         self->refresh();
                       });
}

void SettingsWindow::buildSupport(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  std::weak_ptr<AppModel> weak = in_.model;
  form.addWidget(sectionHeader(localized("Help"), body));
  auto* help = new QuietButton(QString::fromStdString(localized("Open Help")));
  QObject::connect(help, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->showHelp(std::nullopt, std::nullopt);
  });
  form.addWidget(new SettingsFormRow(
      localized("Help"),
      localized("A page for every problem the app can show and how to fix it, and for how some "
                "settings work. Works without an internet connection."),
      help, std::nullopt, body));
  auto* contact = new QuietButton(QString::fromStdString(localized("Contact Support…")));
  QObject::connect(contact, &QAbstractButton::clicked, this, [this] {
    if (in_.contactSupport && !in_.model->isDemo) in_.contactSupport();
  });
  form.addWidget(new SettingsFormRow(localized("Contact Support"), {}, contact, std::nullopt, body));

  form.addSpacing(int(Space::s));
  form.addWidget(sectionHeader(localized("Diagnostics"), body));
  auto* exportButton = new QuietButton(QString::fromStdString(localized("Export Diagnostics…")));
  exportButton->setEnabled(!shown_->busy);
  QObject::connect(exportButton, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->exportDiagnostics();
  });
  form.addWidget(new SettingsFormRow(
      localized("Diagnostics"),
      localized("Saves logs and a short system summary to send with a support request. No account "
                "details; your home folder is masked."),
      exportButton, std::nullopt, body));
  auto* logs = new QuietButton(QString::fromStdString(localized("Show Logs")));
  QObject::connect(logs, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->showLogs();
  });
  form.addWidget(new SettingsFormRow(localized("Logs"), {}, logs, std::nullopt, body));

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
  std::string planText = localized("Extra logs for a few sessions, to send with a support request.");
  if (plan) {
    planText = plan->sessionsLeft == 1
                   ? localized("%@ is on for one more session. It turns itself off after that.", "",
                               {presetTitle(plan->preset)})
                   : localized("%@ is on for %@ more sessions. It turns itself off after that.", "",
                               {presetTitle(plan->preset), std::to_string(plan->sessionsLeft)});
  }
  form.addWidget(new SettingsFormRow(localized("Logging for support"), planText, preset,
                                     SettingsRow::debugLogging, body));

  form.addSpacing(int(Space::s));
  form.addWidget(sectionHeader(localized("Repair"), body));
  auto* repair = new QuietButton(QString::fromStdString(localized("Repair Steam")));
  const bool repairing = std::holds_alternative<SupportStatus::Working>(shown_->support.steamRepair);
  repair->setEnabled(!shown_->repairBlocker && !repairing);
  QObject::connect(repair, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->repairSteam();
  });
  std::string repairText = localized("Puts the engine’s Windows files back in Steam’s bottle.");
  if (const auto* failed = std::get_if<SupportStatus::Failed>(&shown_->support.steamRepair))
    repairText = failed->text;
  else if (repairing)
    repairText = localized("Repairing…");
  else if (std::holds_alternative<SupportStatus::Done>(shown_->support.steamRepair))
    repairText = localized("Steam was repaired.");
  else if (shown_->repairBlocker)
    repairText = *shown_->repairBlocker;
  form.addWidget(new SettingsFormRow(localized("Steam"), repairText, repair, std::nullopt, body));

  form.addSpacing(int(Space::s));
  form.addWidget(sectionHeader(localized("Remove"), body));
  auto* remove = new TextActionButton(
      QString::fromStdString(localized("Remove %@…", "", {std::string(Brand::name)})), true);
  remove->setAccessibleDescription(
      QString::fromStdString(localized("Opens a confirmation first. Nothing moves until you confirm.")));
  remove->setEnabled(!shown_->support.removing);
  QObject::connect(remove, &QAbstractButton::clicked, this, [this] { removeApp(); });
  std::string removeText = localized("Moves %@ and what it installed to the Trash, then quits. "
                                     "Your games stay where they are.",
                                     "", {std::string(Brand::name)});
  if (removalProblem_) removeText = *removalProblem_;
  form.addWidget(new SettingsFormRow(localized("Remove %@", "", {std::string(Brand::name)}),
                                     removeText, remove, std::nullopt, body));
}

// ---- About.

void SettingsWindow::buildAbout(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  form.addWidget(sectionHeader(std::string(Brand::name), body));
  form.addWidget(new SettingsFormRow(localized("Version"), in_.versionLine, nullptr, std::nullopt,
                                     body));
  form.addWidget(new SettingsFormRow(
      localized("Engine"),
      shown_->engineVersion ? *shown_->engineVersion : localized("Not installed yet."), nullptr,
      std::nullopt, body));
}

}  // namespace ombrel
