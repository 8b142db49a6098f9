#include "ui/library/palette_sheets_host.h"

#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

#include "base/brand.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/tokens.h"
#include "ui/library/placeholder_view.h"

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
  if (auto* label = box->findChild<PlaceholderView*>()) {
    label->setName(std::move(name));
    label->setDetail(sheet.id());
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
          QWidget* panel = parts.weekPanel ? parts.weekPanel(titles, context, nullptr) : nullptr;
          if (!panel)
            panel = new PlaceholderView("Week of play", nullptr, QSize(WeekSheet::sheetWidth, 300));
          return new WeekSheet(panel, context.dismiss, parent);
        }
      },
      sheet.value);
}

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
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Escape)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, dismiss);
  }
}

QSize WeekSheet::sizeHint() const { return {sheetWidth, layout()->sizeHint().height()}; }

void WeekSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

}  // namespace ombrel
