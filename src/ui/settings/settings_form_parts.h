// The small pieces the settings window's panes build their forms from. Internal to the
// settings window's files.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/brand.h"
#include "bottles/debug_logging_plan_service.h"
#include "ui/kit/tokens.h"
#include "model/app_model.h"
#include "ui/settings/games_pane_stores.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/support_status.h"

class QCheckBox;

namespace ombrel {

class TextBlock;
class QuietButton;

// What a pane shows, read from the model; the window builds its pane again only when it changed.
struct SettingsWindow::Facts {
  SettingsPane pane = SettingsPane::general;
  Preferences settings;
  std::vector<bool> flags;
  MenuBarMode menuBarMode = MenuBarMode::whilePlaying;
  std::optional<DebugLoggingPlan> plan;
  bool busy = false;
  std::optional<std::string> engineVersion;
  SupportStatus support;
  std::optional<std::string> repairBlocker;
  std::map<Store, ShaderCache::Summary> shaders;
  std::optional<std::string> previousEngine;
  bool usingPrevious = false;
  UpdateBadge update;
  std::vector<Issue> issues;
  std::vector<StoreItem> stores;
  std::optional<std::string> feedLine;
  std::vector<std::string> steamWork;
  std::optional<std::string> selectedPlayed;
  std::vector<WarmUp> warmUps;
  bool pipelineCache = false;
  bool packV2 = false;
  // Whether the engine reads raw mouse input, so Game Defaults offers it.
  bool rawMouse = false;
  // The Games pane's stores, proxy switches and Battle.net editions; empty on other panes.
  GamesPaneStores games;
  // The Support pane's store clients and session reading.
  std::set<Store> clients;
  std::map<Store, bool> sessions;
  // The minute clock's count, so that "Last used" is written again each minute.
  long long minute = 0;
  bool operator==(const Facts&) const = default;
};

namespace settings_form {

inline constexpr int sidebarWidth = 176;

TextBlock* textLine(const std::string& text, FontToken font, BrandColor color, QWidget* parent);
std::string presetTitle(DebugPreset preset);
QWidget* sectionHeader(const std::string& title, QWidget* parent);
QWidget* footer(const std::string& text, QWidget* parent);
QCheckBox* toggle(const std::string& title, bool on, std::function<void(bool)> changed);
// The Games pane's row that quits Steam after play, switched as given.
SettingsFormRow* quitStoreAfterPlayRow(bool on, std::function<void(bool)> changed);
// A byte count in 1,024-based units: whole KB, MB with one decimal, GB and up with two,
// trailing zeros dropped.
std::string binaryText(std::int64_t bytes);
// A whole number with its thousands grouped.
std::string countText(std::int64_t count);
// How long ago, in the largest whole unit: "now", "5 minutes ago", "2 weeks ago".
std::string relativeText(double seconds);
// A status line with its detail under the sentence and an optional control at the end.
QWidget* statusRow(const SupportStatusLines::Look& look, const std::string& text, QWidget* control,
                   QWidget* parent, QWidget* below = nullptr);
QuietButton* rowButton(const std::string& title);
// A sheet's footer with its Done button at the trailing edge.
QWidget* doneFooter(QWidget* parent, std::function<void()> done);
// A sheet's header: its serif title and a quieter line of detail under it.
QWidget* sheetHeader(const std::string& title, const std::string& detail, int bottomMargin,
                     QWidget* parent);

}  // namespace settings_form

}  // namespace ombrel
