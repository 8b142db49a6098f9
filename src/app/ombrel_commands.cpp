#include "app/ombrel_commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "base/brand.h"

namespace ombrel {

QAction* PaletteCommands::make(QObject* parent, std::function<void()> run) {
  auto* action = new QAction(QString::fromUtf8(searchTitle), parent);
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  action->setShortcutContext(Qt::ApplicationShortcut);
  action->setMenuRole(QAction::NoRole);
  QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
    if (run) run();
  });
  return action;
}

QAction* OmbrelCommands::install(QMenuBar& bar, QAction* palette) const {
  const QString name = QString::fromUtf8(Brand::name);
  QMenu* app = bar.addMenu(name);
  QAction* settings = app->addAction(QStringLiteral("Settings…"));
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  settings->setShortcutContext(Qt::ApplicationShortcut);
  QObject::connect(settings, &QAction::triggered, settings, [open = handlers_.openSettings] {
    if (open) open();
  });
  app->addSeparator();
  QAction* quit = app->addAction(QStringLiteral("Quit ") + name);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QObject::connect(quit, &QAction::triggered, quit, [end = handlers_.quit] {
    if (end) end();
  });

  QMenu* view = bar.addMenu(QStringLiteral("View"));
  if (palette != nullptr) view->addAction(palette);

  QMenu* help = bar.addMenu(QStringLiteral("Help"));
  QAction* helpWindow = help->addAction(name + QStringLiteral(" Help"));
  helpWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
  QObject::connect(helpWindow, &QAction::triggered, helpWindow, [open = handlers_.openHelp] {
    if (open) open();
  });
  return settings;
}

}  // namespace ombrel
