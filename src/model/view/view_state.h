// What the interface renders: one immutable snapshot of the model, built on the main thread
// and published only when it differs from the last one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "compat/game_page_facts.h"
#include "core/game_item.h"
#include "core/mac_check.h"
#include "core/session_end.h"
#include "core/store.h"
#include "library/disk_usage.h"
#include "model/debug_logging_plan.h"
#include "model/frame_rate_sharing.h"
#include "model/navigation.h"
#include "model/ports/player_reports.h"
#include "model/ports/player_settings.h"
#include "model/ports/run_reports.h"
#include "model/ready_check.h"
#include "model/tuning_sessions.h"
#include "model/view/activity_item.h"
#include "model/view/engine_info.h"
#include "model/view/game_list.h"
#include "model/view/install_notice.h"
#include "model/view/issue.h"
#include "model/view/pending_prompts.h"
#include "model/view/store_item.h"
#include "model/view/update_records.h"
#include "platform/game_mode.h"

namespace ombrel {

class AppModel;

enum class OnboardingState { moveApp, welcome, mac, sources, setup, done };

// The empty facts of this computer: nothing known yet, the system taken as supported.
inline MacCheck emptyMacCheck() {
  MacCheck check;
  check.macOSSupported = true;
  return check;
}

struct ViewState {
  // The builder's input, made once per build (build_context.h).
  struct Context;

  GameList games;
  std::optional<std::string> selectedID;
  std::vector<StoreItem> stores;
  std::vector<ActivityItem> activities;
  std::vector<Issue> issues;
  MacCheck mac = emptyMacCheck();
  OnboardingState onboarding = OnboardingState::done;
  UpdateBadge update = UpdateBadge::none();
  std::optional<WhatsNew> whatsNew;
  std::int64_t crossOverCount = 0;
  EngineInfo engine;
  std::vector<StorageItem> storage;
  std::optional<std::int64_t> uninstallBytes;
  std::optional<std::string> performanceResult;
  std::optional<TuningSaved> tuningSaved;
  std::optional<RunQuestion> runQuestion;
  // The note that follows the last answer on its way to the players' list.
  std::optional<PlayerReports::Thanks> runThanks;
  std::optional<ReadyCheck> readyCheck;
  std::map<std::string, GamePageFacts> gamePages;
  std::optional<DebugLoggingPlan> debugLogging;
  std::map<Store, bool> proxyAutoDetect;
  bool macFindsProxy = false;
  // What a game's Game Mode row is worked out from, so an open settings sheet follows it.
  std::optional<GameMode::Availability> gameModeFound;
  std::map<std::string, GameMode::NotCounted> gameModeStanding;
  std::optional<NavigationRequest> navigation;
  StoreChoiceState storeChoice;
  std::optional<InstallNotice> installNotice;
  std::optional<SessionEnd> sessionEnd;
  std::optional<BatteryTip> batteryTip;
  std::map<std::string, std::string> sessionEngineNotes;
  std::map<std::string, PlayerSettingsOffer> playerSettings;
  std::map<std::string, PlayerFrameRateLine> playerFrameRates;

  // The whole snapshot of the model, with the clock read once.
  static ViewState build(AppModel& model);
  // The same at a given build time.
  static ViewState build(AppModel& model, const Date& now);

  // The row of the selected game; none without a selection or when no row matches.
  const GameItem* selectedGame() const;
  // The first row with this id, in list order.
  const GameItem* game(const std::string& id) const;
  // The selected row's id when it is a library game played for more than 0 seconds.
  std::optional<std::string> selectedPlayedGameID() const;
  // The issues that concern a row: engine and app issues, its own, and its store's.
  std::vector<Issue> issuesFor(const GameItem& item) const;

  // "Stands before" for two library rows: by state rank, last play, number, then id.
  static bool libraryOrder(const GameItem& a, const GameItem& b);
  // Library rows in library order, then the other rows by number and id.
  static std::vector<GameItem> sortGames(std::vector<GameItem> rows);
  // The model's selection when it names a library game, else the latest played row, else
  // the first installed library row, else the first row.
  static std::optional<std::string> defaultSelection(const AppModel& model,
                                                     const std::vector<GameItem>& games);
  // The disk-usage rows: environments, games, then shader caches.
  static std::vector<StorageItem> storageItems(const DiskUsage::Report& report);

  bool operator==(const ViewState&) const = default;
};

}  // namespace ombrel
