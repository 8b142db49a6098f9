/*
 * Fills the Games and Game Defaults panes, group by group in the order the rows appear. The store,
 * edition and proxy rows show the facts in shown_, which has to be filled before buildGames runs.
 * Their changes go back to the model through callbacks that hold it weakly, so a click after the
 * model is gone does nothing. The plain switches name a member of Preferences and leave the rest
 * to switchRow. Each pane ends with a place for a section that can be supplied from outside, save
 * backups in one and clips in the other.
 */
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
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "engine/engine_features.h"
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
#include "ui/library/store_panel.h"
#include "ui/settings/acknowledgements_view.h"
#include "ui/settings/games_pane_stores.h"
#include "ui/settings/remove_app_sheet.h"
#include "ui/settings/saves_section.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_sidebar.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/support_status.h"

namespace ombrel {

using namespace settings_form;

// ---- Games.

void SettingsWindow::buildGames(QVBoxLayout& form) {
  QWidget* body = form.parentWidget();
  // The callbacks live as long as the widgets they hang on. A strong pointer in them would keep
  // the model alive through its own settings window.
  std::weak_ptr<AppModel> weak = in_.model;
  // The proxy switches show what this system's own settings do, read again now and then.
  in_.model->refreshMacFacts(false);
  GamesPaneActions actions;
  actions.stores = storeOperationsThrough(*in_.model);
  actions.setProxyAutoDetect = [weak](bool on, Store store) {
    if (auto model = weak.lock()) model->setProxyAutoDetect(on, store);
  };
  actions.setBattlenetRegion = [weak](BattlenetRegion region, bool shown) {
    if (auto model = weak.lock()) model->setBattlenetRegion(region, shown);
  };
  actions.showHelp = showHelpThrough(*in_.model);
  // The rows show the facts gathered for this build instead of asking the model again, so what is
  // on screen is what the window compares when it decides whether to build anew.
  const GamesPaneStores& stores = shown_->games;
  SettingsGroup* rows = group(form, localized("Stores"));
  gamesPane::addStoreRows(*rows, stores, actions);
  gamesPane::addEditionRows(*rows, stores, actions);

  // The same pointer moves on to the new group, so rows added from here stand under this heading;
  // the order of the calls is the order on screen.
  rows = group(form, localized("Network proxy"));
  gamesPane::addProxyRows(*rows, stores, actions);

  rows = group(form, localized("Library"));
  // The member pointer says which preference the switch belongs to. The SettingsRow, where one is
  // given, is the name by which links and the router refer to the row.
  switchRow(*rows, &Preferences::scanCrossOver, localized("Find games in other Wine apps"),
            localized("Looks in CrossOver’s bottles for games to bring over."),
            SettingsRow::scanCrossOver);
  switchRow(*rows, &Preferences::showSteamArtwork, localized("Show Steam artwork"),
            localized("Covers and backdrops from Steam’s library pictures."));
  switchRow(*rows, &Preferences::gamesFirst, localized("Games before stores"),
            localized("The home shows your games ahead of the store shelf."));
  switchRow(*rows, &Preferences::largeStoreWindows, localized("Large store windows"),
            localized("Store clients open at a size that suits a large screen."));
  // Turning it off also calls off a countdown already running.
  rows->add(quitStoreAfterPlayRow(in_.model->settings().quitStoreAfterPlay.value_or(false),
                                  [weak](bool on) {
                                    // This change goes through a method of the model instead of a
                                    // member pointer like the switches above. A preference that
                                    // was never set shows as off.
                                    if (auto model = weak.lock()) model->setQuitStoreAfterPlay(on);
                                  }));
  // A row that only informs, hence no control. The path is joined on after translation, so the
  // translated text has to end where a path can follow.
  rows->add(new SettingsFormRow(
      localized("Storage"),
      localized("Games, stores and engines live in ") + Paths::dataRoot().string() + ".", nullptr,
      SettingsRow::storage));

  // Save backups place their section here.
  form.addSpacing(int(Space::m));
  // The section sits in a holder with a fixed object name. The holder is added to the form even
  // when nothing ends up inside it.
  auto* saves = new QWidget(body);
  saves->setObjectName(QStringLiteral("savesSection"));
  auto* savesLayout = new QVBoxLayout(saves);
  savesLayout->setContentsMargins(0, 0, 0, 0);
  // A supplied builder takes over the whole place: if it returns null the place stays empty, and
  // the SavesSection below does not step in.
  if (in_.savesSection) {
    if (QWidget* section = in_.savesSection(saves)) savesLayout->addWidget(section);
  } else {
    // The section can ask for a sheet long after this function returned. The pointer turns null
    // when the window is destroyed, so that request is then dropped.
    QPointer<SettingsWindow> self(this);
    auto openFolder =
        [model = std::weak_ptr<AppModel>(in_.model)](const std::filesystem::path& folder) {
          if (auto owner = model.lock()) owner->openInFileManager(folder);
        };
    // The section gets just the ports and callbacks it works with, not the model itself, and its
    // sheets are presented by the window.
    savesLayout->addWidget(new SavesSection({.saves = in_.model->ports().saves,
                                             .picker = in_.model->filePicker,
                                             .confirm = in_.confirm,
                                             .openFolder = openFolder,
                                             .demo = in_.model->isDemo,
                                             .present =
                                                 [self](QWidget* sheet) {
                                                   if (self) self->present(sheet);
                                                 }},
                                            saves));
  }
  form.addWidget(saves);
}

// ---- Game Defaults.

void SettingsWindow::buildGameDefaults(QVBoxLayout& form) {
  SettingsGroup* rows = group(form, localized("Every game starts with these"));
  switchRow(*rows, &Preferences::performanceHUD, localized("Performance overlay"),
            localized("Shows the frame rate over the game."), SettingsRow::graphics);
  // Only an engine that reads raw mouse input does anything with it.
  if (in_.model->currentView()->engine.features.contains(EngineFeature::rawMouse)) {
    // The engine's features are read while the pane is built, so the row comes or goes with the
    // next build; the rawMouse fact is part of what can cause one.
    switchRow(*rows, &Preferences::rawMouseForAddedGames,
              localized("Raw mouse input for added games"),
              localized("Mouse movement goes to the game unchanged."));
  }
  switchRow(*rows, &Preferences::playStationAsXbox, localized("PlayStation controllers as Xbox"),
            localized("Games see a PlayStation controller as an Xbox one."));
  // Stored in the negative: the switch is on when the speed-ups are off.
  switchRow(*rows, &Preferences::performanceSwitchesOff,
            localized("Leave performance switches off"),
            localized("New games start without the engine’s speed-ups."));
  note(form, localized("A game’s own settings win over these."));
  // Unlike the place for save backups, nothing at all is added without a section. The spacing
  // waits for the widget, so a missing one leaves no gap at the end of the pane.
  if (in_.clipsSection) {
    if (QWidget* clips = in_.clipsSection(form.parentWidget())) {
      form.addSpacing(int(Space::m));
      form.addWidget(clips);
    }
  }
}

}  // namespace ombrel
