/*
 * Builds the widget for a palette sheet by its case. A maker from the parts is used when it is
 * set; otherwise the controller, screenshot and save sheets get a named placeholder, and the week
 * gets a panel worked out from the model's play time. WeekSheet frames that panel with a Done
 * button and, once it has been given a remake function, replaces the panel on each tick of the
 * shared minute clock.
 */
#include "ui/library/palette_sheets_host.h"

#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

#include "base/brand.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/tokens.h"
#include "ui/library/placeholder_view.h"
#include "ui/library/week_of_play.h"
#include "ui/library/week_of_play_copy.h"
#include "ui/kit/environment.h"
#include "ui/kit/minute_clock.h"
#include "model/app_model.h"
#include "ui/library/library_context.h"

namespace ombrel {
namespace {

PrimaryButtonStyle compactStyle() {
  PrimaryButtonStyle style;
  style.compact = true;
  return style;
}

}  // namespace

std::map<std::string, std::string> weekTitles(const ViewState& state) {
  std::map<std::string, std::string> titles;
  for (const GameItem& game : state.games) titles.try_emplace(game.id, game.title);
  return titles;
}

namespace {

QWidget* standIn(const PaletteSheet& sheet, SheetContext& context, QWidget* parent,
                 std::string name) {
  LibraryUIState::Sheet wrapped{LibraryUIState::Sheet::Palette{sheet}};
  QWidget* box = SheetHost::standIn(wrapped, context, parent);
  // PlaceholderView has no meta object of its own, so findChild can't tell it apart.
  for (QWidget* child : box->findChildren<QWidget*>()) {
    if (auto* label = dynamic_cast<PlaceholderView*>(child)) {
      label->setName(std::move(name));
      label->setDetail(sheet.id());
      break;
    }
  }
  return box;
}

}  // namespace

QWidget* makePaletteSheet(const PaletteSheet& sheet, SheetContext& context, QWidget* parent,
                          const PaletteSheetParts& parts) {
  return std::visit(
      [&](const auto& value) -> QWidget* {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, PaletteSheet::ControllerTest>) {
          if (parts.controllerTest) return parts.controllerTest(sheet, context, parent);
          return standIn(sheet, context, parent, "Controller Test");
        } else if constexpr (std::is_same_v<T, PaletteSheet::Screenshots>) {
          if (parts.screenshots) return parts.screenshots(sheet, context, parent);
          return standIn(sheet, context, parent, "Screenshots");
        } else if constexpr (std::is_same_v<T, PaletteSheet::SaveBackup>) {
          if (parts.saveBackup) return parts.saveBackup(sheet, context, parent);
          return standIn(sheet, context, parent, "Save Backup");
        } else {
          const std::map<std::string, std::string> titles = weekTitles(context.state);
          if (parts.weekPanel) {
            // The maker gets no parent because WeekSheet adopts the panel. If it returns null, the
            // code goes on to the built-in panel below.
            if (QWidget* panel = parts.weekPanel(titles, context, nullptr))
              return new WeekSheet(panel, context.dismiss, parent);
          }
          // The week panel over the model's play time, ending today (a demo's fixed day).
          std::weak_ptr<AppModel> model = context.library.model;
          // The closure below is run again long after this call, when the parent may be destroyed.
          // The guarded pointer then reads as null and the date comes from Date::now().
          QPointer<QWidget> place(parent);
          // Play time is read anew on each run, while the titles stay as they were when the sheet
          // was made. If the model is gone, the week is built from empty play time.
          auto makePanel = [model, titles, place]() -> QWidget* {
            const std::shared_ptr<AppModel> held = model.lock();
            const Date now = place ? Environment::of(place).now() : Date::now();
            PlayWeek week(PlayWeek::entries(held ? held->playtime.get() : Playtime{}), now, {});
            return new PlayStatsPopover(std::move(week), titles, {});
          };
          // The first panel is made before the closure is moved into the sheet for later ticks.
          auto* week = new WeekSheet(makePanel(), context.dismiss, parent);
          week->setRemake(std::move(makePanel));
          return week;
        }
      },
      sheet.value);
}

// The panel must not be null: it is given this sheet as its parent straight away, which also
// passes its ownership to the sheet.
WeekSheet::WeekSheet(QWidget* panel, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), panel_(panel) {
  setObjectName("weekSheet");
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  panel_->setParent(this);
  column->addWidget(panel_);
  auto* done = new PrimaryButton("Done", compactStyle(), this);
  done_ = done;
  auto* row = new QHBoxLayout;
  row->setContentsMargins(18, 0, 18, 18);
  row->addStretch(1);
  row->addWidget(done);
  column->addLayout(row);
  QObject::connect(done, &QAbstractButton::clicked, this, dismiss);
  // Qt has separate codes for the main Return key and the keypad's Enter, so both are listed. The
  // shortcuts act only while the focus is in this sheet or one of its children.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Escape)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, dismiss);
  }
}

void WeekSheet::setRemake(std::function<QWidget*()> remake) {
  remake_ = std::move(remake);
  // One connection is enough, since the handler reads remake_ at each tick: a later call only
  // swaps the function, and an empty one makes the ticks do nothing. Without a clock watching_
  // stays false, so a later call tries again.
  if (!remake_ || watching_) return;
  const std::shared_ptr<MinuteClock> clock = MinuteClock::shared().get();
  if (!clock) return;
  watching_ = true;
  // A new minute may be a new day: the week is worked out again.
  QObject::connect(clock.get(), &MinuteClock::ticked, this, [this] {
    if (!remake_) return;
    QWidget* fresh = remake_();
    if (!fresh) return;
    auto* column = static_cast<QVBoxLayout*>(layout());
    fresh->setParent(this);
    // replaceWidget hands back the old layout item, which the caller must delete. The old panel
    // itself isn't deleted by that, hence deleteLater.
    delete column->replaceWidget(panel_, fresh);
    panel_->deleteLater();
    panel_ = fresh;
    // A widget given a new parent is hidden, so the new panel is shown explicitly.
    panel_->show();
  });
}

QSize WeekSheet::sizeHint() const { return {sheetWidth, layout()->sizeHint().height()}; }

void WeekSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

}  // namespace ombrel
