// A still picture of the menu bar extra's menu under its strip, with the app's icon lit as
// while the menu is open: one row per entry, the status lines quiet, Settings and Quit with
// their shortcuts, dividers as hairlines. Used by the scenes of the menu while a game plays.
#pragma once

#include <QWidget>
#include <vector>

#include "demo/demo_scene.h"
#include "model/menu_entries.h"

class QPaintEvent;

namespace ombrel {

class TextBlock;

class MenuBarPicture final : public QWidget {
 public:
  static constexpr int stripHeight = 26;
  static constexpr int menuWidth = 290;

  struct Row {
    // Null for a divider.
    TextBlock* title = nullptr;
    TextBlock* shortcut = nullptr;
  };

  explicit MenuBarPicture(std::vector<MenuBarEntry> entries, QWidget* parent = nullptr);
  const std::vector<MenuBarEntry>& entries() const { return entries_; }
  const std::vector<Row>& rows() const { return rows_; }
  QWidget* menu() const { return menu_; }

  // "Ctrl+," for Settings, "Ctrl+Q" for Quit, as the tray menu has them; none for the others.
  static std::optional<std::string> shortcut(const MenuBarEntry& entry);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<MenuBarEntry> entries_;
  std::vector<Row> rows_;
  QWidget* menu_;
  QWidget* icon_;
};

namespace RunDemo {
// The base state with Overwatch playing for 42 minutes and nothing else running.
ViewState playingState();
// The menu's entries for the playing state, with Overwatch's frame rate so far or without.
std::vector<MenuBarEntry> menuEntries(bool numbers);
DemoRootKind menuRoot(bool numbers);
}  // namespace RunDemo

}  // namespace ombrel
