/*
 * Switches the library to couch mode and then puts its TV card up, working out the displays and
 * the screen in use where the caller gives none, so that the card opens on a row that suits both.
 */
#include "ui/couch/couch_play_on_tv.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "ui/couch/couch_view.h"
#include "ui/library/library_ui_state.h"

namespace ombrel::CouchPlayOnTV {

namespace {

std::optional<std::uint32_t> windowDisplay(const QWidget* mainWindow) {
  const QScreen* screen = nullptr;
  if (const QWindow* key = QGuiApplication::focusWindow()) screen = key->screen();
  if (!screen && mainWindow) screen = mainWindow->screen();
  // Stopping here keeps a missing screen apart from a real one: idOf would turn the null pointer
  // into 0.
  if (!screen) return std::nullopt;
  return CouchScreens::idOf(screen);
}

}  // namespace

void show(LibraryUIState& ui, const std::optional<std::vector<TVDisplay>>& displays,
          std::optional<std::uint32_t> couchDisplay, const QWidget* mainWindow) {
  ui.enterCouchMode();
  const std::vector<TVDisplay> list = displays ? *displays : CouchScreens::displays();
  const std::optional<std::uint32_t> on = couchDisplay ? couchDisplay : windowDisplay(mainWindow);
  const std::vector<TVRow> rows = TVDisplays::tvChoices(list, on);
  ui.setCouchPanel(CouchPanel{CouchPanel::TV{TVRow::defaultRow(rows, list, on)}});
}

}  // namespace ombrel::CouchPlayOnTV
