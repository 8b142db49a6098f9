#include "app/app_icon_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMetaObject>

#include "model/menu_entries.h"
#include "ui/kit/menu_actions.h"

namespace ombrel::DockMenu {

std::unique_ptr<QMenu> menu(const ViewState& state, std::shared_ptr<MenuActions> actions,
                            QWidget* parent) {
  auto made = std::make_unique<QMenu>(parent);
  for (const MenuBarEntry& entry : MenuBarEntries::dock(state)) {
    if (entry.is<MenuBarEntry::Divider>()) {
      made->addSeparator();
      continue;
    }
    // "&" would turn into a mnemonic and vanish from a title such as "Rock & Roll".
    QAction* item = made->addAction(
        QString::fromStdString(entry.title()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Carried out once the menu has closed, since the entry may ask modally; the menu may
    // be gone by then.
    QObject::connect(item, &QAction::triggered, made.get(), [actions, entry] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [actions, entry] { actions->perform(entry); },
          Qt::QueuedConnection);
    });
  }
  return made;
}

}  // namespace ombrel::DockMenu
