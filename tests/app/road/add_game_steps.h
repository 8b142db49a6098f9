// The add-game sheet driven as a player drives it in the whole app: the plus opens it, the
// file dialog takes a chosen file or folder, and its buttons are clicked once they can be.
#pragma once

#include <QAbstractButton>
#include <QFileDialog>

#include "app/road/app_road_fixture.h"
#include "support/qt/child_views.h"
#include "ui/adding/add_game_sheet.h"

namespace ombrel::road {

using Step = AddGameFlow::StepKind;

class AddGameSteps : public AppRoadWineTest {
 protected:
  AddGameSheet* sheet() const {
    QWidget* window = libraryWindow();
    auto* shown = window ? testing::childView<AddGameSheet>(*window, "addGameSheet") : nullptr;
    return shown && shown->isVisible() ? shown : nullptr;
  }
  bool onStep(Step step) const { return sheet() && sheet()->flow().step.kind == step; }
  // What the sheet shows, for a failure's message.
  std::string sheetSays() const {
    AddGameSheet* shown = sheet();
    if (!shown) return "no sheet up";
    std::string said = "the sheet is on step " + std::to_string(int(shown->flow().step.kind));
    if (shown->flow().message) said += ", saying: " + *shown->flow().message;
    return said;
  }
  QAbstractButton* button(const char* name) const {
    AddGameSheet* shown = sheet();
    auto* found = shown ? shown->findChild<QAbstractButton*>(name) : nullptr;
    return found && found->isVisible() && found->isEnabled() ? found : nullptr;
  }
  // Clicks the sheet's button of this name once it can be clicked.
  void click(const char* name) {
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return button(name) != nullptr; }))
        << "no " << name << " to click: " << sheetSays();
    QTest::mouseClick(button(name), Qt::LeftButton);
  }

  static QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  // Chooses the file or folder in the file dialog, once it is up.
  void choose(const fs::path& chosen) {
    ASSERT_TRUE(within(std::chrono::seconds(10), [] { return openDialog() != nullptr; }))
        << "no file dialog opened";
    QFileDialog* dialog = openDialog();
    dialog->setDirectory(QString::fromStdString(chosen.parent_path().string()));
    dialog->selectFile(QString::fromStdString(chosen.string()));
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(within(std::chrono::seconds(10), [] { return openDialog() == nullptr; }))
        << "the file dialog stayed up";
  }

  // Opens the sheet from the window's plus, over the grid of all games.
  void pressPlus() {
    QTest::keyClick(libraryWindow(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return grid() && grid()->isVisible(); }))
        << "the grid of all games never showed";
    auto* plus = libraryWindow()->findChild<QAbstractButton*>("addGameButton");
    ASSERT_NE(plus, nullptr);
    QTest::mouseClick(plus, Qt::LeftButton);
    ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return onStep(Step::chooser); }))
        << "the plus never opened the sheet's chooser: " << sheetSays();
  }

};

}  // namespace ombrel::road
