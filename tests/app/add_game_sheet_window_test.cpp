// The library window opens the add-game sheet, not a stand-in, wherever the player asks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/dark_look.h"
#include "app/library_main_window.h"
#include "model/app_model.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/adding/add_game_sheet.h"
#include "ui/library/library_window_root.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

TEST(AddGameSheetWindow, EveryStartOpensTheSheetAtItsStep) {
  DarkLook::apply(testing::qtApp());
  testing::TempDataRoot root;
  struct Case {
    const char* what;
    AddGameStart start;
    AddGameFlow::StepKind step;
    std::string title;
  };
  const Case cases[] = {
      {"the plus", AddGameStart::chooser(), AddGameFlow::StepKind::chooser, ""},
      {"the palette with a name", AddGameStart::named("Knights"), AddGameFlow::StepKind::chooser,
       "Knights"},
  };
  for (const auto& c : cases) {
    auto main = std::make_shared<ManualMainQueue>();
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    auto model = AppModel::makeDemo(std::move(setup),
                                    DemoRun::Scene{.id = "test", .live = false, .state = ViewState{}});
    auto views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(ViewState{}));
    auto window = std::make_unique<LibraryMainWindow>(model, false, [] {}, views.get());
    window->show();
    window->resize(1280, 820);
    QApplication::processEvents();
    auto* library = dynamic_cast<LibraryWindowRoot*>(window->root());
    ASSERT_NE(library, nullptr);
    library->ui().show(LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{c.start}});
    QApplication::processEvents();
    auto* sheet = window->findChild<AddGameSheet*>("addGameSheet");
    ASSERT_NE(sheet, nullptr) << c.what;
    EXPECT_TRUE(sheet->isVisible()) << c.what;
    EXPECT_EQ(sheet->flow().step.kind, c.step) << c.what;
    EXPECT_EQ(sheet->flow().title, c.title) << c.what;
    if (c.title.empty()) {
      EXPECT_TRUE(testing::savePicture(*window, "add_game_sheet_window"));
    }
    window.reset();
    views.reset();
    model.reset();
    main->drain();
  }
}

}  // namespace
}  // namespace ombrel
