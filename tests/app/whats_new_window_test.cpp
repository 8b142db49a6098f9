/*
 * Drives the library window through one launch after a version change, on a queue whose clock the
 * test moves by hand. A preference store in memory holds the older version, the view state handed
 * to the window carries the release notes, and the sheet is due once three seconds have been
 * advanced. Its button must close the sheet and only then put the current version in the store.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "app/dark_look.h"
#include "app/library_main_window.h"
#include "base/main_queue.h"
#include "core/preference_store.h"
#include "model/app_model.h"
#include "services/whats_new_record.h"
#include "support/data_root.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/library/library_window_root.h"
#include "ui/library/whats_new_sheet.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

// The library window over a live model whose preferences say an older version was seen.
TEST(WhatsNewWindow, OpensOnceAfterAVersionChangeAndContinueRecordsTheVersion) {
  DarkLook::apply(testing::qtApp());
  testing::TempDataRoot root;
  // The flag is static, so it outlives any one window; it is cleared in case something earlier in
  // the process has set it.
  WhatsNewAtLaunch::launchCheckStarted() = false;
  auto main = std::make_shared<ManualMainQueue>();
  auto store = std::make_shared<MemoryPreferenceStore>();
  store->set(nlohmann::json("0.0.1"), WhatsNewRecord::lastVersionKey);
  ModelSetup setup;
  setup.main = main;
  setup.startPolling = false;
  setup.ports.uiPreferences = std::make_shared<UIPreferences>(store);
  auto model = AppModel::makeLive(std::move(setup));
  ViewState state;
  state.whatsNew = WhatsNew{
      WhatsNewRecord::currentVersion(),
      ReleaseNotes::of({{ReleaseNotes::Section::Kind::fresh, "New", {"Games start faster."}}}),
      std::nullopt, std::nullopt};
  auto views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(state));
  auto window = std::make_unique<LibraryMainWindow>(model, false, [] {}, views.get());
  window->show();
  window->resize(1280, 820);
  QApplication::processEvents();

  main->advance(std::chrono::milliseconds(2900));
  main->drain();
  QApplication::processEvents();
  EXPECT_EQ(testing::childView<WhatsNewSheet>(*window, "whatsNewSheet"), nullptr)
      << "not before 3 s";
  // 2900 ms and 100 ms make exactly 3000 ms, so the two looks for the sheet close in on the delay
  // from both sides.
  main->advance(std::chrono::milliseconds(100));
  main->drain();
  QApplication::processEvents();
  auto* sheet = testing::childView<WhatsNewSheet>(*window, "whatsNewSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(store->object(WhatsNewRecord::lastVersionKey), nlohmann::json("0.0.1"))
      << "nothing stored while the sheet is up";
  testing::savePicture(*window, "whats_new_window");

  auto* done = testing::childView<SheetDoneButton>(*sheet, "whatsNewContinue");
  ASSERT_NE(done, nullptr);
  done->click();
  for (int i = 0; i < 3; ++i) {
    main->drain();
    QApplication::processEvents();
  }
  EXPECT_EQ(testing::childView<WhatsNewSheet>(*window, "whatsNewSheet"), nullptr);
  EXPECT_EQ(store->object(WhatsNewRecord::lastVersionKey),
            nlohmann::json(WhatsNewRecord::currentVersion()));

  // The window was given a plain pointer to the view store, so it goes first. The last drain runs
  // whatever the teardown left on the queue.
  window.reset();
  views.reset();
  model.reset();
  main->drain();
}

}  // namespace
}  // namespace ombrel
