/*
 * Puts a single EnginePane into the settings form and hands it the model, the preferences, the
 * bundled version, the releases and the way to open links.
 */
#include <QVBoxLayout>

#include "ui/settings/engine_pane.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

// ---- Engine.

void SettingsWindow::buildEngine(QVBoxLayout& form) {
  form.addWidget(new EnginePane({.model = in_.model,
                                 .preferences = in_.preferences,
                                 .bundledVersion = in_.bundledEngine,
                                 .releases = in_.engines,
                                 .openURL = in_.openURL},
                                form.parentWidget()));
}

}  // namespace ombrel
