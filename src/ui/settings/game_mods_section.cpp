/*
 * Shows the Load-mods switch, the loader button with its popover and the notes, and reports each
 * choice through `in_.set` as a list of names, or none for off. The section leaves its own copy of
 * the state alone when it reports. The constructor first takes over the last scan of the same
 * game, then builds the rows from it, and starts a new scan as its last step. File tests run in
 * the background, while `landScan` runs on the main thread, keeps the result for the next section
 * and swaps the Load-mods row when the result differs.
 */
#include "ui/settings/game_mods_section.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "bottles/mod_loaders.h"
#include "core/localizer.h"
#include "core/mod_loaders.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"
#include "ui/settings/game_settings_rows.h"
#include "ui/settings/setting_words.h"

namespace ombrel {
namespace {

constexpr int popoverWidth = 200;
constexpr int popoverPadding = 14;
constexpr double chevronSize = 13;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The names are held without their extension, which is added here: "winhttp" and "version" become
// "winhttp.dll, version.dll" where the separator isn't translated. An empty list gives an empty
// string.
std::string joinedNames(const std::vector<std::string>& chosen) {
  std::string joined;
  for (const std::string& name : chosen) {
    if (!joined.empty()) joined += localized(", ");
    joined += name + ".dll";
  }
  return joined;
}

// The sheet builds its pages anew after every change, and the section with them: the last scan
// of a game's folders carries over, so the status line doesn't blink away while the next scan
// runs. Main thread only.
std::map<std::string, std::vector<std::string>>& lastScans() {
  // Keyed by game ID and kept until the app ends. A game with no entry hasn't been scanned yet; an
  // entry with an empty list was scanned and held no loader.
  static std::map<std::string, std::vector<std::string>> scans;
  return scans;
}

// The row buttons' height in the sheet.
QuietButtonStyle loaderButtonStyle() {
  QuietButtonStyle style;
  style.height = 28;
  return style;
}

}  // namespace

// LoaderPopover.

LoaderPopover::LoaderPopover(const std::vector<std::string>& chosen,
                             std::function<void(std::vector<std::string>)> choose, QWidget* parent)
    : PopoverPanel(popoverWidth, parent) {
  setObjectName("loaderPopover");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
  column->setSpacing(static_cast<int>(Space::s));
  for (const std::string_view known : ModLoaders::knownNames) {
    const std::string name(known);
    auto* box = new QCheckBox(qs(name + ".dll"), this);
    const bool on = std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    // Set before the signal is connected, so filling in the first ticks doesn't report a choice.
    box->setChecked(on);
    // The last chosen loader can't be unticked: mods on load at least one.
    box->setEnabled(!(on && chosen.size() == 1));
    // The name is taken out first and added back only when ticked, so it can't appear twice, and a
    // newly ticked one goes to the end. A chosen name that has no box here stays in `next`. With
    // winhttp and version chosen, unticking version leaves winhttp alone.
    connect(box, &QCheckBox::toggled, box, [choose, chosen, name](bool ticked) {
      std::vector<std::string> next;
      for (const std::string& each : chosen)
        if (each != name) next.push_back(each);
      if (ticked) next.push_back(name);
      // An empty list is never reported from here; turning mods off is the switch's task.
      if (!next.empty() && choose) choose(ModLoaders::dllNames(next));
    });
    column->addWidget(box);
    boxes_.push_back(box);
  }
}

// LoaderFileButton.

LoaderFileButton::LoaderFileButton(const std::string& names, QWidget* parent)
    : QuietButton(QString(), loaderButtonStyle(), parent), names_(names) {
  setObjectName("loaderFileButton");
  setAccessibleName(qs(GameSettingCopy::loaderFile().title));
  // Read after the name, as the control's value.
  setAccessibleDescription(qs(names_));
  setToolTip(qs(names_).toHtmlEscaped());
}

// The base button has an empty title, so the width is worked out from the names here: their text,
// the gap, 13 * 1.2 = 15.6 for the chevron, and the padding on both sides. Rounding up keeps the
// last letter from being cut. `paintEvent` lays out the same parts, so a change to one needs the
// same change in the other.
QSize LoaderFileButton::sizeHint() const {
  const Look now = look();
  const QFontMetricsF metrics(qFont(now.font));
  const double content =
      metrics.horizontalAdvance(qs(names_)) + Space::xs + chevronSize * 1.2;
  return {static_cast<int>(std::ceil(content + 2 * now.horizontalPadding)),
          static_cast<int>(std::ceil(now.height))};
}

void LoaderFileButton::paintEvent(QPaintEvent* event) {
  // The base paints the button's shape; its title is empty, the names and chevron come here.
  QuietButton::paintEvent(event);
  const Look now = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(now.text);
  painter.setFont(qFont(now.font));
  const QRectF inner = QRectF(rect()).adjusted(now.horizontalPadding, 0, -now.horizontalPadding, 0);
  // The chevron takes the right end of the padded area, and the names get what is left of it less
  // the gap.
  const QRectF chevron(inner.right() - chevronSize * 1.2, inner.top(), chevronSize * 1.2,
                       inner.height());
  painter.drawText(inner.adjusted(0, 0, -(chevron.width() + Space::xs), 0),
                   Qt::AlignLeft | Qt::AlignVCenter, qs(names_));
  Symbols::draw(painter, "chevron.up.chevron.down", chevron, chevronSize);
}

// GameModsSection.

GameModsSection::GameModsSection(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
  setObjectName("modsSection");
  // Filled in once here, so `scan` can call it without a test.
  if (!in_.background)
    in_.background = [](std::function<void()> work) {
      QThreadPool::globalInstance()->start(std::move(work));
    };
  // Has to come before `makeLoadRow`, which reads the status from `looked_`.
  if (const auto last = lastScans().find(in_.state.gameID); last != lastScans().end())
    looked_ = last->second;

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);
  column_->addWidget(settingsHeading(localized("Mods"), this));
  loadRow_ = makeLoadRow();
  column_->addWidget(loadRow_);

  // With mods off `loaderButton_` stays null, which `openLoaderPopover` tests for.
  if (in_.state.hasChosen()) {
    loaderButton_ = new LoaderFileButton(joinedNames(in_.state.chosen));
    connect(loaderButton_, &QAbstractButton::clicked, this, [this] {
      // A second click on the button closes the open popover instead of opening another.
      if (popover_.window() && popover_.window()->isVisible()) {
        popover_.close();
        return;
      }
      openLoaderPopover();
    });
    GameSettingRow::Options file;
    file.explanation = GameSettingCopy::loaderFile().explanation;
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(loaderButton_, 0, Qt::AlignRight | Qt::AlignVCenter);
    column_->addWidget(
        new GameSettingRow(GameSettingCopy::loaderFile().title, file, in_.editor, holder, this));
  }

  auto* notes = new QWidget(this);
  notes->setObjectName("modsNotes");
  auto* line = new QHBoxLayout(notes);
  line->setContentsMargins(10, 3, 0, 3);
  line->setSpacing(static_cast<int>(Space::m));
  auto* words = new QVBoxLayout;
  words->setSpacing(3);
  words->addWidget(settingNote(GameSettingCopy::modsOnlineNote(), notes));
  if (in_.state.typedOverrides)
    words->addWidget(settingNote(GameSettingCopy::loaderOverrideNote(), notes));
  line->addLayout(words, 1);
  auto* folder =
      new QuietButton(qs(localized("Show in the file manager")), loaderButtonStyle(), notes);
  folder->setObjectName("modsShowFolder");
  connect(folder, &QAbstractButton::clicked, this, [this] {
    if (in_.showFolder) in_.showFolder();
  });
  line->addWidget(folder, 0, Qt::AlignTop);
  column_->addWidget(notes);

  scan();
}

GameModsSection::~GameModsSection() = default;

// An empty list from the state still counts as an answer and wins over the section's own scan;
// only a missing one falls back to `looked_`, which may be missing too.
std::optional<std::vector<std::string>> GameModsSection::found() const {
  return in_.state.found ? in_.state.found : looked_;
}

std::optional<std::string> GameModsSection::status() const {
  return GameSettingCopy::loaderStatus(found());
}

QWidget* GameModsSection::makeLoadRow() {
  GameSettingRow::Options load;
  load.explanation = GameSettingCopy::loadMods().explanation;
  load.status = status();
  const std::string title = GameSettingCopy::loadMods().title;
  // The callback holds a guarded pointer, so a switch that reports after the section is gone does
  // nothing.
  QPointer<GameModsSection> self(this);
  loadSwitch_ = settingSwitch(title, in_.state.hasChosen(), [self](bool on) {
    if (self) self->switched(on);
  });
  auto* row = new GameSettingRow(title, load, in_.editor, loadSwitch_, this);
  row->setObjectName("loadModsRow");
  return row;
}

void GameModsSection::switched(bool on) {
  if (!in_.set) return;
  if (!on) {
    in_.set(std::nullopt);
    return;
  }
  // Switched on before the scan has finished: the same file tests, here and now.
  const std::vector<std::string> names =
      found().value_or(ModLoaders::found(in_.state.folders));
  in_.set(ModLoaders::namesOrDefault(names));
}

void GameModsSection::openLoaderPopover() {
  if (!loaderButton_) return;
  QPointer<GameModsSection> self(this);
  auto* content = new LoaderPopover(in_.state.chosen, [self](std::vector<std::string> names) {
    if (self && self->in_.set) self->in_.set(std::move(names));
  });
  popover_.open(new LoaderPopoverWindow(content, {}, window()), loaderButton_);
}

void GameModsSection::scan() {
  // Nothing to look for when the state brings its own list or the game has no folders; the status
  // then rests on what `found` already gives.
  if (in_.state.found || in_.state.folders.empty()) return;
  QPointer<GameModsSection> self(this);
  // The folders are copied into the work, which may outlast the section. The worker only carries
  // `self` along; it is tested on the main thread, where widgets are destroyed.
  in_.background([self, folders = in_.state.folders] {
    std::vector<std::string> names = ModLoaders::found(folders);
    // The application object is the context because it outlives the section and lives on the main
    // thread. The queued call also means that a `background` which runs its work at once still
    // lands later, from the event loop, and not inside the constructor.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, names = std::move(names)]() mutable {
          if (self) self->landScan(std::move(names));
        },
        Qt::QueuedConnection);
  });
}

void GameModsSection::landScan(std::vector<std::string> names) {
  // Stored before the comparison and the move below, so the next section for this game starts from
  // this result.
  lastScans()[in_.state.gameID] = names;
  // The same result keeps the row as it stands. A first scan that finds nothing still goes on,
  // since an empty list differs from none.
  if (looked_ == names) return;
  looked_ = std::move(names);
  // Made after `looked_` is set, as the new row reads its status from it; this also points
  // `loadSwitch_` at the new switch before the old one is deleted.
  QWidget* fresh = makeLoadRow();
  // `replaceWidget` hands back the old layout item, which the caller must delete. The old row
  // itself isn't deleted with it, hence the next line.
  delete column_->replaceWidget(loadRow_, fresh);
  delete loadRow_;
  loadRow_ = fresh;
}

}  // namespace ombrel
