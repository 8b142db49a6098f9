/*
 * Sends drag and drop events straight to a window and checks what the drop target on it does: the
 * hover kind its overlay shows and the start it hands to the callback. Both tests go through one
 * harness, where an event is handled inside the send call, so its result can be read right after.
 * Timed work waits in a manual queue until a test advances and drains it.
 */
#include "ui/adding/add_game_drop_target.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "support/qt/qt_testing.h"
#include "ui/kit/motion_value.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Hover = AddGameDropHover;

// The events keep a bare pointer to this data, so the caller has to hold the returned owner until
// the event has been sent.
std::unique_ptr<QMimeData> filesData(const std::vector<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
  return data;
}

struct DropHarness {
  DropHarness() {
    testing::qtApp();
    window.resize(900, 600);
    window.show();
    QApplication::processEvents();
  }
  void enter(const QMimeData& data) {
    QDragEnterEvent event(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
    accepted = event.isAccepted();
  }
  void drop(const QMimeData& data) {
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
  }
  void leave() {
    QDragLeaveEvent event;
    QApplication::sendEvent(&window, &event);
  }

  // The order of the members matters: target is built from window and main and its callback fills
  // opened, so all three are declared before it and outlive it.
  testing::TempDir dir;
  ManualMainQueue main;
  QWidget window;
  std::vector<AddGameStart> opened;
  AddGameDropTarget target{&window, main, [this](AddGameStart start) { opened.push_back(start); }};
  bool accepted = false;
};

TEST(AddGameDropTarget, ADroppedInstallerOrFolderOpensTheSheetOnIt) {
  DropHarness h;
  fs::create_directories(h.dir / "Knights");
  // SETUP.EXE is never written to disk, so it counts as an installer by its name, with the case of
  // the ending ignored.
  auto installer = filesData({QUrl::fromLocalFile(QString::fromStdString((h.dir / "SETUP.EXE").string())),
                              QUrl::fromLocalFile(QString::fromStdString((h.dir / "Knights").string()))});
  h.enter(*installer);
  EXPECT_TRUE(h.accepted);
  EXPECT_EQ(h.target.overlay()->hover(), Hover::installer);
  EXPECT_TRUE(h.target.overlay()->isVisible());
  EXPECT_EQ(h.target.overlay()->accessibleName().toStdString(), "Drop to add this game");
  // Puts the fade at 1 so that the picture doesn't depend on how far it has run.
  h.target.overlay()->fade().seek(1);
  testing::savePicture(h.window, "add_game_drop_installer");
  // Only the first of several files counts.
  h.drop(*installer);
  EXPECT_EQ(h.target.overlay()->hover(), std::nullopt);
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened[0], AddGameStart::installer(h.dir / "SETUP.EXE"));

  auto folder = filesData({QUrl::fromLocalFile(QString::fromStdString((h.dir / "Knights").string()))});
  h.enter(*folder);
  EXPECT_EQ(h.target.overlay()->hover(), Hover::folder);
  h.target.overlay()->fade().seek(1);
  testing::savePicture(h.window, "add_game_drop_folder");
  h.leave();
  EXPECT_EQ(h.target.overlay()->hover(), std::nullopt);
  h.enter(*folder);
  h.drop(*folder);
  // One start for each of the two drops: leaving the window with the folder in between added none.
  ASSERT_EQ(h.opened.size(), 2u);
  EXPECT_EQ(h.opened[1], AddGameStart::folder(h.dir / "Knights"));
}

TEST(AddGameDropTarget, AnUnusableDropExplainsWhatCanBeAddedAndOpensNothing) {
  DropHarness h;
  // A web address is unknown, while the local .zip below is unsupported.
  auto remote = filesData({QUrl("https://example.com/setup.exe")});
  h.enter(*remote);
  EXPECT_EQ(h.target.overlay()->hover(), Hover::unknown);
  h.drop(*remote);
  auto zip = filesData({QUrl::fromLocalFile(QString::fromStdString((h.dir / "game.zip").string()))});
  h.enter(*zip);
  EXPECT_EQ(h.target.overlay()->hover(), Hover::unsupported);
  h.drop(*zip);
  EXPECT_TRUE(h.opened.empty());
  // The refused drop leaves the overlay up with its explanation until flashTime has passed on the
  // manual clock; the drain then runs the work that clears it.
  EXPECT_EQ(h.target.overlay()->hover(), Hover::unsupported);
  EXPECT_EQ(h.target.overlay()->accessibleName().toStdString(), AddGameDrop::unsupportedText());
  EXPECT_NE(AddGameDrop::unsupportedText().find(" adds Windows games: an installer (.exe or .msi)"),
            std::string::npos);
  h.target.overlay()->fade().seek(1);
  testing::savePicture(h.window, "add_game_drop_unsupported");
  h.main.advance(AddGameDrop::flashTime);
  h.main.drain();
  EXPECT_EQ(h.target.overlay()->hover(), std::nullopt);
}

}  // namespace
}  // namespace ombrel
