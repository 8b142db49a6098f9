// The first run's home in the library window as the app wires it: its title fits at the
// window's smallest and its opening size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <string>

#include "app/dark_look.h"
#include "app/library_main_window.h"
#include "model/app_model.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/text_block.h"
#include "ui/library/empty_home.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_window_root.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

// Where the widget's whole rectangle is cut by an ancestor, up to the window; empty when none.
std::string clippedBy(const QWidget& widget) {
  QRect rect = widget.rect();
  const QWidget* child = &widget;
  for (const QWidget* parent = widget.parentWidget(); parent != nullptr;
       parent = parent->parentWidget()) {
    rect.translate(child->pos());
    if (!parent->rect().contains(rect)) return parent->metaObject()->className();
    child = parent;
  }
  return {};
}

class EmptyHomeWindowTest : public ::testing::Test {
 protected:
  EmptyHomeWindowTest() { DarkLook::apply(testing::qtApp()); }
  ~EmptyHomeWindowTest() override {
    window.reset();
    views.reset();
    model.reset();
    main->drain();
  }

  // The library window over a model with nothing in the library.
  void open(QSize size) {
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    model = AppModel::makeDemo(std::move(setup),
                               DemoRun::Scene{.id = "test", .live = false, .state = ViewState{}});
    views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(ViewState{}));
    window = std::make_unique<LibraryMainWindow>(model, false, [] {}, views.get());
    window->show();
    window->resize(size);
    QApplication::processEvents();
  }

  EmptyHome* home() const {
    auto* library = dynamic_cast<LibraryWindowRoot*>(window->root());
    return library ? library->homeStage()->emptyHome() : nullptr;
  }

  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model;
  std::unique_ptr<ViewStore> views;
  std::unique_ptr<LibraryMainWindow> window;
};

TEST_F(EmptyHomeWindowTest, TheTitleFitsAtTheSmallestAndTheOpeningSize) {
  struct Case {
    const char* name;
    QSize size;
  };
  const Case cases[] = {
      {"empty_home_window_minimum",
       {LibraryWindowRoot::minimumWidth, LibraryWindowRoot::minimumHeight}},
      {"empty_home_window_default", {1280, 820}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.size);
    EXPECT_EQ(window->size(), c.size);
    EmptyHome* shown = home();
    ASSERT_NE(shown, nullptr) << "a first run shows the empty home";
    TextBlock* title = shown->titleText();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Nothing to play yet.");
    EXPECT_TRUE(title->isVisible());
    // Its lines are all there, at full height, and nothing around it cuts them off.
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    EXPECT_EQ(title->lineCount(title->width()), 1) << "the title keeps to one line";
    EXPECT_EQ(clippedBy(*title), "");
    EXPECT_EQ(clippedBy(*shown->messageText()), "");
    for (QAbstractButton* button : shown->actionButtons()) EXPECT_EQ(clippedBy(*button), "");
    EXPECT_TRUE(testing::savePicture(*window, c.name));
  }
}

}  // namespace
}  // namespace ombrel
