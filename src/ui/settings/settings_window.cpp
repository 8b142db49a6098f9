/*
 * Runs the settings window: a sidebar of panes beside a scrolling form of grouped rows, with
 * optional sheets laid over both. build() takes a Facts snapshot into shown_, lets the open pane's
 * builder fill a new form, and swaps it for the old one while carrying the keyboard focus across.
 * Notices from the model, the preferences and the minute clock post a single refresh(), which
 * builds again only when the snapshot has changed or the player has touched a control. Work that
 * can finish after the window is gone checks alive_ and a QPointer first. pane_ must be set before
 * the snapshot is taken, and the snapshot before a builder runs.
 */
#include "ui/settings/settings_window.h"

#include <fmt/format.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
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
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "engine/engine_features.h"
#include "model/app_model.h"
#include "model/ports/ui_preferences.h"
#include "platform/system_facts.h"
#include "ui/game/run_report_copy.h"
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
#include "ui/settings/connections_sheet.h"
#include "ui/settings/remove_app_sheet.h"
#include "ui/settings/saves_section.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_sidebar.h"
#include "ui/settings/support_status.h"

namespace ombrel {

using namespace settings_form;

namespace {

// What tells a control apart in a form built again: its kind, its own name or text, and the
// name of the nearest named widget around it (a row is named after its title).
QString controlKey(const QWidget& control, const QWidget& form) {
  // An accessible name wins over the button text. The shader size box, in English, gets the key
  // "QComboBox|Shader cache size|settingsRow:Shader cache size".
  QString own = control.accessibleName();
  if (own.isEmpty())
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) own = button->text();
  QString around;
  // The climb starts at the parent, so the control's own object name is not part of the key, and
  // it stops below the form, so the form's name is not either.
  for (const QWidget* up = control.parentWidget(); up && up != &form; up = up->parentWidget()) {
    if (!up->objectName().isEmpty()) {
      around = up->objectName();
      break;
    }
  }
  return QString::fromLatin1(control.metaObject()->className()) + QLatin1Char('|') + own +
         QLatin1Char('|') + around;
}

// Returns the first match in child order, so two controls with equal keys both lead to the earlier
// one. Widgets that take no focus are passed over, and null means that the new form has no
// counterpart.
QWidget* controlWithKey(const QString& key, const QWidget& form) {
  for (QWidget* each : form.findChildren<QWidget*>())
    if (each->focusPolicy() != Qt::NoFocus && controlKey(*each, form) == key) return each;
  return nullptr;
}

}  // namespace

// ---- Rows.

SettingsFormRow::SettingsFormRow(const std::string& title, const std::string& explanation,
                                 QWidget* control, std::optional<SettingsRow> row, QWidget* parent)
    : QWidget(parent), title_(title), row_(row), control_(control) {
  // controlKey() reads this name to find a control again after a rebuild. A row whose title
  // changes between two builds therefore loses its match, and the focus falls back to the sidebar.
  setObjectName(QString::fromStdString("settingsRow:" + title));
  setAccessibleName(QString::fromStdString(title));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 6, 4, 6);
  layout->setSpacing(int(Space::m));
  // Kept as a member because addLine() appends to this column after construction, below the title
  // and the explanation.
  lines_ = new QVBoxLayout;
  lines_->setSpacing(3);
  lines_->addWidget(textLine(title, FontToken{13, FontWeight::medium, FontDesign::standard},
                             Brand::creamColor, this));
  if (!explanation.empty())
    lines_->addWidget(textLine(explanation,
                               FontToken{12, FontWeight::regular, FontDesign::standard},
                               Brand::stoneColor, this));
  layout->addLayout(lines_, 1);
  // A row may be text only. A control handed in without a parent becomes the row's child here and
  // is deleted along with it.
  if (control_) {
    control_->setParent(this);
    layout->addWidget(control_, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
}

// Takes ownership of the line, so callers may create it with no parent.
void SettingsFormRow::addLine(QWidget* line) {
  line->setParent(this);
  lines_->addWidget(line);
}

// markRow() calls this on all rows of the form, so the early return keeps unchanged rows from
// being repainted.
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
  // The spacing of one pixel is the gap in which paintEvent() draws the hairline above a row, so
  // the two values belong together.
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
  // The half-pixel inset puts the one-pixel pen on pixel centres, so the outline stays sharp and
  // inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::m, Radius::m);
  // A hairline between each two rows, inset from the edges.
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Color::hairline(false, contrast)));
  // Starting at 1 leaves the first row without a line above it, and a hidden row gets none either.
  // In a group 400 wide the line runs from 12 to 388.
  for (int i = 1; i < rows_->count(); ++i) {
    const QWidget* row = rows_->itemAt(i)->widget();
    if (!row || !row->isVisible()) continue;
    painter.drawRect(QRectF(12, row->geometry().top() - 1, width() - 24, 1));
  }
}

// ---- What a pane shows, to tell when it must be built again.


SettingsWindow::Facts SettingsWindow::facts() const {
  // refresh() compares this snapshot as a whole with the one the form was built from. A value that
  // a pane displays has to be recorded here, or a change to it will not cause a rebuild.
  Facts made;
  made.pane = pane_;
  AppModel& model = *in_.model;
  made.settings = model.settings();
  for (UIPreferences::Flag flag : UIPreferences::allFlags)
    made.flags.push_back(in_.preferences->flag(flag));
  made.menuBarMode = in_.preferences->menuBarMode();
  made.plan = model.debugPlan.get();
  const std::shared_ptr<const ViewState> view = model.currentView();
  // One unfinished activity of whatever kind is enough to count as busy. The shader rows disable
  // their Clear buttons on this.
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
  // The line is filled only while the feed activity runs, so its end changes the facts and the
  // form is built again.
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
  made.rawMouse = view->engine.features.contains(EngineFeature::rawMouse);
  // Read only while the Games pane is open. On other panes the field keeps its default value, so
  // changes to it cannot rebuild a form that does not show it.
  if (pane_ == SettingsPane::games)
    made.games = GamesPaneStores::of(*view, model.ports().issues.get());
  if (pane_ == SettingsPane::support) made.clients = model.running->clients;
  made.sessions = sessions_;
  // The minute counts only on the Shaders pane, whose "Last used" sentences age with the clock.
  // Elsewhere a tick leaves the facts equal and refresh() returns without building.
  if (std::shared_ptr<MinuteClock> clock = MinuteClock::shared().get();
      clock && pane_ == SettingsPane::shaders)
    made.minute = clock->minute();
  return made;
}

// ---- The window.

SettingsWindow::SettingsWindow(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), alive_(std::make_shared<bool>(true)) {
  // Inputs left empty get their live counterparts. This has to happen before the first showPane()
  // below, because the builders call through them without checking again.
  if (!in_.preferences) in_.preferences = in_.model->ports().uiPreferences;
  if (!in_.router) in_.router = std::make_shared<LiveSettingsRouter>();
  if (!in_.shaderSummary)
    in_.shaderSummary = [](Store store) { return ShaderCache::summary(store); };
  if (!in_.background)
    in_.background = [](std::function<void()> work) {
      QThreadPool::globalInstance()->start(std::move(work));
    };
  // The shader rows dereference this value, so it is filled in before any form is built.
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
    // Choosing a pane by hand drops the mark a link left. Otherwise showPane() would mark and
    // centre that row again when its pane came back.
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
    // The model and the preferences keep this callback, and it may be called after the window has
    // gone, so both guards are checked before the window is touched.
    if (alive.expired() || !self) return;
    self->scheduleRefresh();
  };
  in_.model->onChange(later);
  in_.preferences->onChange(later);
  // The window is the connection's context object, so Qt disconnects the slot when the window is
  // destroyed and no guard is needed here.
  if (std::shared_ptr<MinuteClock> clock = MinuteClock::shared().get())
    QObject::connect(clock.get(), &MinuteClock::ticked, this, [this] { scheduleRefresh(); });

  // The pane is read here without clearing the router, so the first form is built only once.
  // followRouter() then takes the mark and clears the request, and its own showPane() finds the
  // pane already open.
  showPane(in_.router->pane().value_or(SettingsPane::general));
  followRouter();
}

SettingsWindow::~SettingsWindow() {
  *alive_ = false;
  // Callbacks hold weak copies only, so they find the flag expired from here on, before the base
  // class destructor runs and clears the QPointers.
  alive_.reset();
}

const std::vector<SettingsPane>& SettingsWindow::panes() {
  // The order here is the order of the sidebar entries.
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
  // The mark is read before clear(), which ends the request. A request that names only a pane
  // thereby removes an earlier mark, and one that names only a row keeps the open pane and marks
  // the row if it is there.
  marked_ = in_.router->markedRow();
  in_.router->clear();
  if (asked) showPane(*asked);
  markRow();
}

void SettingsWindow::showPane(SettingsPane pane) {
  // The missing body makes the first call build even when the pane asked for equals the initial
  // pane_. Asking for the open pane again leaves its form alone and only refreshes the marks.
  const bool changed = pane != pane_ || !body_;
  pane_ = pane;
  // No focus at all counts as focus in the sidebar, so a newly opened window puts the focus on the
  // entry of its open pane. Focus inside the form is left to build().
  bool sidebarFocused = focusWidget() == nullptr;
  for (auto& [id, button] : paneButtons_) {
    button->setSelected(id == pane);
    sidebarFocused = sidebarFocused || focusWidget() == button;
  }
  // The focus ring stays on the open pane's entry, never on another one.
  if (sidebarFocused) paneButtons_.at(pane)->setFocus(Qt::OtherFocusReason);
  heading_->setText(QString::fromStdString(title(pane)));
  if (changed) {
    // The session watch is ended on a change to a pane other than Support, before that pane's form
    // is built.
    if (pane != SettingsPane::support) endSessionWatch();
    build();
    // The form is already built at this point from whatever shaders_ holds. The reading runs in
    // the background and calls refresh() when it lands, so opening the pane does not wait for the
    // disk.
    if (pane == SettingsPane::shaders) loadShaders();
    // The game list's revision is read each time the pane comes on screen.
    if (pane == SettingsPane::support) in_.model->refreshCatalogRevision();
  }
  markRow();
}

void SettingsWindow::markRow() {
  SettingsFormRow* target = nullptr;
  for (SettingsFormRow* row : rows()) {
    // The check that a mark exists matters: rows without a link hold an empty value, and without
    // the check they would all equal an empty mark.
    const bool on = marked_ && row->row() == marked_;
    row->setMarked(on);
    // Rows that share the link are all marked, but only the first one is scrolled to.
    if (on && !target) target = row;
  }
  if (!target) return;
  // Centred once the form has its size.
  QPointer<SettingsFormRow> held(target);
  QTimer::singleShot(0, this, [this, held] {
    // The form may have been replaced before the timer fires, so the row must still exist and must
    // belong to the widget now in the scroll area.
    if (!held || !scroll_->widget() || !scroll_->widget()->isAncestorOf(held)) return;
    const QPoint at = held->mapTo(scroll_->widget(), QPoint(0, held->height() / 2));
    // With the row's middle at 700 and a viewport 400 high, the bar goes to 500. Near the ends of
    // the form the scroll bar clamps the value to its own range.
    scroll_->verticalScrollBar()->setValue(at.y() - scroll_->viewport()->height() / 2);
  });
}

// Searches the open pane's form only, so a row that lives on another pane yields null.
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

// Several notices in one turn of the event loop end in one refresh. The flag is cleared before
// refresh() runs, so a notice that arrives during the rebuild schedules another look.
void SettingsWindow::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

void SettingsWindow::refresh() {
  // A control the player changed shows what they chose, which may no longer be in force: a
  // change put back from elsewhere before this look leaves the facts as they were built.
  if (!edited_ && shown_ && *shown_ == facts()) return;
  // The rebuild puts a new widget into the scroll area, so the position is read before it and put
  // back after. The rows are new objects as well, which is why the mark has to be applied again.
  const int scrolled = scroll_->verticalScrollBar()->value();
  build();
  scroll_->verticalScrollBar()->setValue(scrolled);
  markRow();
}

void SettingsWindow::build() {
  // Taken before the builders run, because they read shown_. The form and the facts it is later
  // compared against therefore come from the same moment.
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
  // The new form shows the values in force, so earlier edits no longer force a rebuild.
  edited_ = false;
  // Only the player's own changes count (clicks and picks, not values the form sets), and
  // they count after the control's own handler has written them.
  const auto edited = [this] {
    edited_ = true;
    scheduleRefresh();
  };
  // Plain push buttons such as "Clear…" are not checkable and are left out, since pressing one
  // changes no value that its own control displays. Qt runs slots in connection order, so a
  // handler that a builder connected to the same signal comes before this one.
  for (QAbstractButton* control : body->findChildren<QAbstractButton*>())
    if (control->isCheckable()) QObject::connect(control, &QAbstractButton::clicked, this, edited);
  for (QComboBox* control : body->findChildren<QComboBox*>())
    QObject::connect(control, &QComboBox::activated, this, edited);
  // A control of the old form that had the focus hands it to its match in the new one.
  QWidget* focused = focusWidget();
  const bool focusInForm = body_ && focused && body_->isAncestorOf(focused);
  // Worked out while both forms exist: the key comes from the focused control in the old form and
  // the search runs in the new one.
  QWidget* match = focusInForm ? controlWithKey(controlKey(*focused, *body_), *body) : nullptr;
  // setWidget() would delete the previous form on the spot. Taking it out first and deleting it
  // later lets a handler of one of its controls that is still running return normally.
  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(body);
  body_ = body;
  if (old) old->deleteLater();
  if (focusInForm) focusInPane(match);
}

void SettingsWindow::focusInPane(QWidget* wanted) {
  // A match can exist and still be unable to take the focus, such as a "Clear…" button that is
  // disabled while an activity runs. The sidebar entry of the open pane takes it then, so the
  // keyboard always has a place in the window.
  if (wanted && wanted->isVisibleTo(this) && wanted->isEnabled()) {
    wanted->setFocus(Qt::OtherFocusReason);
    return;
  }
  paneButtons_.at(pane_)->setFocus(Qt::OtherFocusReason);
}

// ---- Rows, groups and sheets.

QCheckBox* SettingsWindow::settingSwitch(bool Preferences::*field, const std::string& title) {
  // The switch holds the model weakly and so does not prolong its life. A click after the model
  // has gone does nothing.
  std::weak_ptr<AppModel> weak = in_.model;
  return toggle(title, in_.model->settings().*field, [weak, field](bool on) {
    if (auto model = weak.lock()) {
      // The settings are read again at the moment of the click and only this field is changed.
      // Writing back a copy from when the form was built would undo changes made elsewhere since.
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
  // build() creates the layout on the form's body, so this is that body, and the header and the
  // group become its children.
  QWidget* body = form.parentWidget();
  // The first group sits at the top without a gap, and later ones are set off from what precedes
  // them. An empty header leaves out the heading but keeps the gap.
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

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  const QKeyCombination key = event->keyCombination();
  // The whole combination is compared, so Ctrl+Shift+Q does not match. The key is swallowed even
  // when no quit handler was given.
  if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
    if (in_.quit) in_.quit();
    return;
  }
  // A sheet over the window takes its own Escape; the window stays while it shows.
  const bool escape = key == QKeyCombination(Qt::NoModifier, Qt::Key_Escape) && !sheet_;
  if (escape || key == QKeyCombination(Qt::ControlModifier, Qt::Key_W)) {
    // Closes the top-level window, which matters when this widget is embedded in another one.
    window()->close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsWindow::present(QWidget* sheet) {
  // The opener is remembered only when no sheet is open yet. If one sheet replaces another, the
  // focus still returns to the control that opened the first.
  if (!sheet_ && sheet) {
    sheetOpener_ = focusWidget();
    openerKey_.clear();
    if (sheetOpener_ && body_ && body_->isAncestorOf(sheetOpener_))
      openerKey_ = controlKey(*sheetOpener_, *body_);
  }
  if (sheet_) {
    sheet_->hide();
    // A sheet's own dismiss handler may be what called present(), so the sheet is hidden at once
    // but deleted only when control is back in the event loop.
    sheet_->deleteLater();
  }
  sheet_ = sheet;
  if (!sheet) {
    if (shade_) shade_->hide();
    // The form may have been built again meanwhile, and the control that opened the sheet
    // gone with the old one.
    QWidget* opener = sheetOpener_.data();
    sheetOpener_.clear();
    // An opener outside the form, or one lost in a rebuild, is looked up by its key instead. With
    // no key the result is null and focusInPane() picks the open pane's sidebar entry.
    if (!opener || !body_ || !body_->isAncestorOf(opener))
      opener = openerKey_.isEmpty() || !body_ ? nullptr : controlWithKey(openerKey_, *body_);
    focusInPane(opener);
    return;
  }
  // The shade is created once and then reused. It covers the window and is raised before the
  // sheet, so that the sheet ends up above it.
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
  // A sheet whose content arrives later (a restore's folders) is laid out again then.
  sheet->installEventFilter(this);
  // Placed before it is shown, so the sheet does not appear at a default position first.
  placeSheet();
  sheet->show();
  sheet->raise();
  sheet->setFocus(Qt::OtherFocusReason);
}

void SettingsWindow::placeSheet() {
  if (!sheet_) return;
  constexpr int margin = 16;
  // The larger of the preferred and the minimum width, but never wider than the window less its
  // margins. In a window 700 wide, a sheet that wants 520 gets 520 and one that wants 900 gets
  // 668.
  const int across = std::min(std::max(sheet_->sizeHint().width(), sheet_->minimumWidth()),
                              width() - 2 * margin);
  // Wrapped text makes the height depend on the width, so the width is settled first. The result
  // never falls below the sheet's minimum height or its minimum size hint.
  auto heightAt = [this](int width) {
    const int wanted =
        sheet_->hasHeightForWidth() ? sheet_->heightForWidth(width) : sheet_->sizeHint().height();
    return std::max({wanted, sheet_->minimumHeight(), sheet_->minimumSizeHint().height()});
  };
  int tall = heightAt(across);
  // Squeezed, the sheet's lines would lie over each other: the window grows instead, as far
  // as its screen lets it.
  if (tall > height() - 2 * margin && isWindow()) {
    // For a sheet 700 high in a window 600 high, the room wanted is 732. A screen with 1040
    // available and a frame of 30 allows 1008, so the window grows to 732 and the sheet fits
    // exactly.
    int room = tall + 2 * margin;
    if (const QScreen* shown = screen()) {
      const QRect available = shown->availableGeometry();
      const int frame = frameGeometry().height() - geometry().height();
      room = std::min(room, available.height() - std::max(frame, 32));
      // The window only ever grows here. If the screen leaves no more room than there is already,
      // the sheet is cut down to the window further below.
      if (room > height()) {
        // resize() can lead straight back here through resizeEvent(), and placing_ stops that.
        // Only the call that found the flag clear resets it, so a caller that set it beforehand
        // keeps its protection.
        const bool outer = !placing_;
        placing_ = true;
        resize(width(), room);
        // Still on the screen once taller.
        if (frameGeometry().bottom() > available.bottom())
          move(x(), std::max(available.top(), available.bottom() - frameGeometry().height() + 1));
        if (outer) placing_ = false;
      }
    }
  }
  const QSize size(across, std::min(tall, height() - 2 * margin));
  if (shade_) shade_->setGeometry(rect());
  const bool outer = !placing_;
  placing_ = true;
  // Centred across, with a third of the spare height above it, so a 300 high sheet in a 600 high
  // window starts at 100. A tight fit still keeps the 16 pixel margin at the top.
  sheet_->setGeometry((width() - size.width()) / 2,
                      std::max(margin, (height() - size.height()) / 3), size.width(),
                      size.height());
  if (outer) placing_ = false;
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
  // placing_ screens out the resize that placing the sheet itself causes, which would otherwise
  // loop. placePending_ folds a burst of layout requests into one placement on the next turn.
  if (watched == sheet_ && !placing_ && !placePending_ &&
      (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
    placePending_ = true;
    QTimer::singleShot(0, this, [this] {
      placePending_ = false;
      placing_ = true;
      placeSheet();
      placing_ = false;
    });
  }
  // The event is only observed, so the sheet goes on to handle it itself.
  return QWidget::eventFilter(watched, event);
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // When the window was resized by placeSheet(), that call goes on to place the sheet itself, so a
  // second placement is skipped.
  if (sheet_ && !placing_) placeSheet();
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
            localized("After 10 minutes of play, at most once in two weeks for each game; a "
                      "game without a catalogue verdict is also asked about after its first play "
                      "of a minute or more."));
  // Only a build with a chat-app id can show the status there.
  const bool chatApp = in_.chatApp.value_or(
      std::string_view(Brand::discordApplicationID).find_first_not_of(" \t\n") !=
      std::string_view::npos);
  // A value given in the inputs wins over the check of the id. An id made up only of spaces, tabs
  // and line breaks counts as none.
  if (chatApp)
    switchRow(*rows, UIPreferences::Flag::discordStatus, localized("Show what you play on Discord"),
              {});
  switchRow(*rows, UIPreferences::Flag::couchOnController,
            localized("Couch mode with a controller"),
            localized("Opens couch mode when a controller connects."));
  // The group is created only when there are rows to put in it, since an empty one would leave a
  // bare heading. The rows get present() to open their own sheets over this window.
  if (in_.controllerRows)
    in_.controllerRows(*group(form, localized("Controllers")), [this](QWidget* sheet) { present(sheet); });

  auto* menuBar = new QComboBox;
  menuBar->setAccessibleName(QString::fromStdString(localized("Show in the tray")));
  // The raw value travels with each entry, so the handler turns the chosen item back into a mode
  // without relying on the order of the list.
  for (MenuBarMode mode : allCases<MenuBarMode>())
    menuBar->addItem(QString::fromStdString(MenuBarModes::title(mode)),
                     QString::fromUtf8(rawValue(mode).data()));
  menuBar->setCurrentIndex(
      menuBar->findData(QString::fromUtf8(rawValue(prefs->menuBarMode()).data())));
  // activated comes only from the player's own pick, so setting the current index does not write
  // the preference back. With the box as context, the connection ends when the form is replaced.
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
  {
    // The model is told after the choice is stored: turning it off also withdraws what was sent.
    std::weak_ptr<AppModel> weak = in_.model;
    const std::string share = localized("Share frame rates from this computer");
    rows->add(new SettingsFormRow(
        share, FrameRateAsk::settingsText(),
        toggle(share, prefs->flag(UIPreferences::Flag::shareFrameRates), [prefs, weak](bool on) {
          prefs->setFlag(UIPreferences::Flag::shareFrameRates, on);
          if (auto model = weak.lock()) model->setShareFrameRates(on);
        })));
  }
  switchRow(*rows, UIPreferences::Flag::showAdvanced, localized("Show advanced settings"),
            localized("Adds the advanced tab to each game’s settings."));
}

// ---- Shaders.

std::optional<double> SettingsWindow::Usage::fraction() const {
  // Without a limit there is no fraction and so no bar. A limit of zero or less reads as full,
  // which also avoids dividing by it. The result can pass 1: 3 GB against 2 GB gives 1.5.
  if (!limit) return std::nullopt;
  if (*limit <= 0) return 1.0;
  return double(bytes) / double(*limit);
}

std::optional<SettingsWindow::Usage> SettingsWindow::usage(const OwnPipelineCache::Summary& cache,
                                                           ShaderCacheSize size,
                                                           std::uint64_t memory) {
  if (cache.bytes <= 0) return std::nullopt;
  // The compiled part is measured where it is known, otherwise the whole size. The budget comes in
  // megabytes, so 2048 becomes 2,147,483,648 bytes; unlimited leaves the limit empty.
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
  // A time stamp ahead of the clock is pulled back to now, so the age is never negative.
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
  // A store without a pipeline cache counts as one with an empty cache, so the sentence falls back
  // to the size alone. The sum saturates rather than wrapping on overflow.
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
  // The order decides the wording: an empty store comes first, then an engine with a pipeline
  // cache. The count of learned pipelines is used only without that cache, and only when the
  // shader pack counts.
  if (summary.isEmpty()) return localized("Nothing saved yet. Shaders are saved as you play.");
  if (pipelineCache) return savedDetail(summary, now);
  const std::string translated = ByteCount::fileText(summary.translatedBytes);
  if (summary.learnedPipelines > 0 && packCounts)
    return localized("%@ of translated shaders, %@ ready before launch.", "",
                     {translated, countText(summary.learnedPipelines)});
  return localized("%@ of translated shaders. More are learned as you play.", "", {translated});
}

std::string SettingsWindow::sizeLabel(ShaderCacheSize size, std::uint64_t memory) {
  // Only the automatic choice spells out its size, because that size is worked out from this
  // computer's memory. The qualified call is needed since the class has a title() of its own that
  // hides the free one.
  if (size != ShaderCacheSize::automatic)
    return localized(ombrel::title(size), "A choice of the shader cache's size");
  return localized("Automatic (%@)", "", {binaryText(budgetMB(size, memory) * 1'048'576)});
}

std::string SettingsWindow::clearQuestion(Store store) {
  return localized("Clear %@ shaders?", "", {store::title(store)});
}

std::vector<SettingsWindow::WarmUp> SettingsWindow::warmUps(const std::vector<GameItem>& games) {
  // These pointers refer to the elements of the games passed in, so they must not outlive this
  // call. The rows returned hold copies.
  std::vector<const GameItem*> kept;
  for (const GameItem& game : games)
    if (game.inLibrary && game.tip) kept.push_back(&game);
  std::vector<WarmUp> rows;
  for (const GameItem* game : kept) {
    // Two kept games with the same title get their store's name added to tell them apart. A game
    // without a store keeps the plain title, even with a namesake.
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
    // A game is mentioned only if it is in the library, belongs to the store being cleared and has
    // a warm-up code. A tip without a code cannot promise a rebuild.
    if (!game.inLibrary || game.store != store || !game.tip || !game.tip->code) continue;
    sentences.push_back(localized("In %@, warm-up code %@ rebuilds them in 5 to 10 minutes.", "",
                                  {game.title, *game.tip->code}));
  }
  return Phrase::joinSentences(sentences);
}

// The store goes unnamed because the text is the same for all of them.
std::string SettingsWindow::clearDetail(Store) {
  return localized(
      "Clearing deletes the shaders saved on this computer. Until they are built "
      "again, matches hitch the way they did on the first day.");
}

void SettingsWindow::loadShaders() {
  // Each reading takes its own number. If reading 1 is still running when a clear starts reading
  // 2, the result of 1 finds the counter at 2 and is dropped.
  const long long load = ++shaderLoads_;
  std::weak_ptr<bool> alive = alive_;
  QPointer<SettingsWindow> self(this);
  // The reader is copied so that the background work does not touch the window, which may be
  // destroyed meanwhile.
  std::function<ShaderCache::Summary(Store)> read = in_.shaderSummary;
  in_.background([alive, self, load, read] {
    std::map<Store, ShaderCache::Summary> found;
    for (Store store : allCases<Store>()) found[store] = read(store);
    // The result is posted to the application object, which lives on the main thread. Whether the
    // window still exists is checked there, on the thread that destroys it.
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
    // A confirm function in the inputs replaces the dialog and receives the same question and
    // message.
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
    // Cancel, Escape and closing the box all leave a different button or none at all as the
    // clicked one, so only an explicit choice clears anything.
    yes = box.clickedButton() == static_cast<QAbstractButton*>(clear);
  }
  // A demo's dialog only closes.
  if (!yes || in_.model->isDemo) return;
  std::weak_ptr<bool> alive = alive_;
  QPointer<SettingsWindow> self(this);
  // The sizes are read again only when the model reports back, since a reading made earlier could
  // still count the shaders being deleted.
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
    // All stores are considered, so one that is no longer offered keeps its row as long as shaders
    // are saved for it, and they can still be cleared. A store that is offered appears even when
    // empty.
    if (!hasCache && std::find(offered.begin(), offered.end(), store) == offered.end()) continue;
    auto* clear = rowButton(localized("Clear…"));
    clear->setAccessibleName(
        QString::fromStdString(localized("Clear %@ shaders", "", {store::title(store)})));
    // Clearing is blocked while there is nothing saved or while an activity is unfinished.
    clear->setEnabled(hasCache && !busy);
    QObject::connect(clear, &QAbstractButton::clicked, this,
                     [this, store] { clearShaders(store); });
    // The meter needs both an engine with a pipeline cache and a reading for this store. usage()
    // also returns nothing for a cache of no bytes, and the row then falls back to the detail
    // sentence.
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
      // An unlimited cache has no fraction, so its row shows the amount without a bar.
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
  // first is still set when no store got a row, so a single text row takes their place.
  if (first)
    rows->add(new SettingsFormRow(localized("Nothing saved yet. Shaders are saved as you play."),
                                  {}, nullptr));
  note(form, localized(std::string(Brand::name) +
                       " keeps every shader your games use, so they load instead of "
                       "compiling mid-match, even after a restart. Stutter on new effects "
                       "fades with each session. Clear them only if graphics look wrong "
                       "after a game update."));

  // The size choice appears only for an engine that keeps a pipeline cache, or in a demo.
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
    // An entry whose raw value is unknown, or a model that has gone, leaves the settings as they
    // are.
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
  // Made once and owned by the window, so it survives rebuilds. The buttons of a new form join the
  // same group and are told apart by the id of their tip.
  if (!copied_) copied_ = new CopyGroup(this);
  SettingsGroup* rows = group(form, localized("Warm-up"));
  for (const WarmUp& tip : tips) {
    std::string detail = tip.tip.text;
    if (tip.tip.credit) detail += "\n" + *tip.tip.credit;
    QWidget* control = nullptr;
    // A tip without a code has nothing to copy, so its row is text only.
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
      // Copied because the tip belongs to shown_, which the next build replaces.
      const std::string text = *tip.tip.code;
      new CopyButton(copy, options,
                     [text](std::function<void(bool)> done) { done(Pasteboard::copy(text)); });
    }
    rows->add(new SettingsFormRow(tip.title, detail, control));
  }
}

// ---- About.

void SettingsWindow::buildAbout(QVBoxLayout& form) {
  SettingsGroup* rows = group(form, std::string(Brand::name));
  rows->add(new SettingsFormRow(localized("Version"), in_.versionLine, nullptr));
  rows->add(new SettingsFormRow(
      localized("Engine"),
      shown_->engineVersion ? *shown_->engineVersion : localized("Not installed yet."), nullptr));

  QPointer<SettingsWindow> self(this);
  auto* connections = rowButton(localized("Show Servers…"));
  connections->setObjectName(QStringLiteral("showConnections"));
  QObject::connect(connections, &QAbstractButton::clicked, this, [self] {
    if (!self) return;
    auto* sheet = new ConnectionsSheet(false);
    // Closing goes through present(), which also hides the shade and returns the focus to the
    // button that opened the sheet.
    sheet->setDismiss([self] {
      if (self) self->present(nullptr);
    });
    self->present(sheet);
  });
  rows->add(new SettingsFormRow(
      ConnectionsSheet::title(),
      localized("The servers %@ talks to, and what it asks of each.", "", {std::string(Brand::name)}),
      connections));

  rows = group(form, localized("Open-source notices"));
  // The handler keeps its own copy of the version. A changed version changes the facts, so the
  // rebuilt form has a button that carries the new one.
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
    // The separator goes before each name except the first, so two documents A and B end up as "A,
    // B." in the note.
    if (!names.empty()) names += ", ";
    names += document.name;
  }
  note(form, names + ".");
}

}  // namespace ombrel
