#include "ui/settings/settings_window.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/paths.h"
#include "base/platform_words.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/ports/ui_preferences.h"
#include "platform/system_facts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/acknowledgements_view.h"
#include "ui/settings/remove_app_sheet.h"
#include "ui/settings/saves_section.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_sidebar.h"
#include "ui/settings/support_status.h"

namespace ombrel {

using namespace settings_form;

// ---- Engine.

void SettingsWindow::buildEngine(QVBoxLayout& form) {
  std::weak_ptr<AppModel> weak = in_.model;
  SettingsGroup* rows = group(form, localized("Engine"));
  auto* repair = rowButton(localized("Repair…"));
  repair->setEnabled(!shown_->busy);
  QObject::connect(repair, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->repairEngine();
  });
  std::string inUse = shown_->engineVersion ? *shown_->engineVersion
                                            : localized(
                                                  "The engine installs the first time you "
                                                  "press Play.");
  if (shown_->engineVersion && shown_->usingPrevious)
    inUse = localized("%@, the previous one.", "", {*shown_->engineVersion});
  rows->add(new SettingsFormRow(localized("Engine in use"), inUse, repair, SettingsRow::engine));
  rows->add(new SettingsFormRow(
      localized("Previous version"),
      shown_->previousEngine ? *shown_->previousEngine
                             : localized("None yet. The version before an update is kept here."),
      nullptr));
  rows->add(new SettingsFormRow(
      localized("Use the previous engine"),
      localized("Goes back to the version before the last update."),
      settingSwitch(&Preferences::usePreviousEngine, localized("Use the previous engine"))));

  rows = group(form, localized("Updates"));
  rows->add(new SettingsFormRow(
      localized("Install engine updates"),
      localized("New engine versions are checked for and installed in the background."),
      settingSwitch(&Preferences::installEngineUpdates, localized("Install engine updates"))));
  rows->add(new SettingsFormRow(
      localized("Try test versions"), localized("Offers engine versions still being tested."),
      flagSwitch(UIPreferences::Flag::testVersions, localized("Try test versions"))));
  auto* check = rowButton(localized("Check Now"));
  check->setToolTip(QString::fromStdString(
      localized("Reads the status again and looks for engine and game list updates.")));
  check->setEnabled(!shown_->feedLine && !in_.model->isDemo);
  QObject::connect(check, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->refreshSupportStatus();
  });
  rows->add(new SettingsFormRow(localized("Check for engine updates"),
                                shown_->feedLine ? *shown_->feedLine
                                                 : localized("Looks for a newer engine and game "
                                                             "list now."),
                                check));
}

}  // namespace ombrel
