// The contents of the sheets the command palette opens: a controller's test, a game's
// screenshots, the save backup and the week in games. The week sheet is made here around the
// week-of-play panel; the others are views of their own.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "ui/library/palette_sheet.h"
#include "ui/library/window_sheets.h"

namespace ombrel {

// Makers of the contents that come from elsewhere; an empty one leaves a stand-in.
struct PaletteSheetParts {
  using Factory = std::function<QWidget*(const PaletteSheet&, SheetContext&, QWidget* parent)>;
  Factory controllerTest;
  Factory screenshots;
  Factory saveBackup;
  // The week-of-play panel inside the week sheet, for the titles of the sheet's view state.
  std::function<QWidget*(const std::map<std::string, std::string>& titles, SheetContext&,
                         QWidget* parent)>
      weekPanel;
};

// Every game of the view state by id, with its title; an id listed twice keeps its first title.
std::map<std::string, std::string> weekTitles(const ViewState& state);

QWidget* makePaletteSheet(const PaletteSheet& sheet, SheetContext& context, QWidget* parent,
                          const PaletteSheetParts& parts = {});

// The week in games: the week-of-play panel over a Done button, exactly as wide as the panel.
// Return, Escape and Done close it.
class WeekSheet : public QWidget {
 public:
  static constexpr int sheetWidth = 340;

  WeekSheet(QWidget* panel, std::function<void()> dismiss, QWidget* parent = nullptr);

  QWidget* panel() const { return panel_; }
  // Makes the panel anew each minute, so the week ends with the new day after midnight.
  void setRemake(std::function<QWidget*()> remake);
  QWidget* doneButton() const { return done_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* panel_;
  QWidget* done_;
  std::function<QWidget*()> remake_;
  bool watching_ = false;
};

}  // namespace ombrel
