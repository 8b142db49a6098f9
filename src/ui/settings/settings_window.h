// The app's settings window: a list of panes on the left and the chosen pane's form on the
// right. Every row shows one of the player's preferences and changes it through the live
// preference store or the model; the router decides which pane opens and which row is marked.
// Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "core/preferences.h"
#include "core/store.h"
#include "engine/engine_release.h"
#include "graphics/shader_cache.h"
#include "model/library_command.h"
#include "model/ports/settings_router.h"
#include "model/ports/ui_preferences.h"
#include "model/view/setting_link.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QCheckBox;

namespace ombrel {

class AppModel;
class UIPreferences;
class SidebarItem;
class CopyGroup;
class SettingsGroup;

// One row of a pane: its title and explanation, and the control at its trailing edge. A row
// that a link can point at carries its SettingsRow and draws the mark while it is marked.
class SettingsFormRow : public QWidget {
 public:
  SettingsFormRow(const std::string& title, const std::string& explanation, QWidget* control,
                  std::optional<SettingsRow> row = std::nullopt, QWidget* parent = nullptr);
  const std::optional<SettingsRow>& row() const { return row_; }
  const std::string& title() const { return title_; }
  QWidget* control() const { return control_; }
  bool marked() const { return marked_; }
  void setMarked(bool marked);
  // Adds a line under the title and explanation.
  void addLine(QWidget* line);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string title_;
  std::optional<SettingsRow> row_;
  QWidget* control_;
  QVBoxLayout* lines_;
  bool marked_ = false;
};

class SettingsWindow : public QWidget {
 public:
  struct Inputs {
    // The live or demo model; required.
    std::shared_ptr<AppModel> model;
    // None: the model's interface preferences.
    std::shared_ptr<UIPreferences> preferences;
    // None: a router of the window's own.
    std::shared_ptr<LiveSettingsRouter> router;
    // Opens a mail to support.
    std::function<void()> contactSupport;
    // The saves section of the Games pane, which the save backups provide; none leaves the
    // slot empty.
    std::function<QWidget*(QWidget* parent)> savesSection;
    // The clips section of the Game Defaults pane, which the clips controller provides; none
    // leaves it out.
    std::function<QWidget*(QWidget* parent)> clipsSection;
    // Reads a store's shader caches; ShaderCache::summary when empty.
    std::function<ShaderCache::Summary(Store)> shaderSummary;
    // Runs the caches' reading away from the main thread; a thread-pool job when empty.
    std::function<void(std::function<void()>)> background;
    // The machine's memory in bytes, for the automatic cache size; read once when empty.
    std::optional<std::uint64_t> memory;
    // Asks before the app is removed; true goes ahead. A dialog on the window when empty.
    std::function<bool(QWidget* over, const std::string& question, const std::string& detail)>
        confirm;
    // The version line of the About pane.
    std::string versionLine;
    // Opens a web address; nothing when empty.
    std::function<void(const std::string&)> openURL{};
    // Asks the library window to do something (the report of how a game ran).
    std::function<void(const LibraryCommand&)> requestLibrary{};
    // Whether the build has a chat-app id, so the chat status can be offered; the build's
    // own when none.
    std::optional<bool> chatApp{};
    // Reads which store sessions write debug logs, away from the main thread;
    // Bottle::storeSessionLogs when empty.
    std::function<std::map<Store, bool>()> readSessions{};
    // The app's own engine version and the releases the Engine pane offers; none: the live ones.
    std::optional<std::string> bundledEngine{};
    std::optional<std::vector<EngineRelease>> engines{};
    // The General pane's connected controllers, each with its Test… button that presents
    // the controller test over the window; no group when empty.
    std::function<void(SettingsGroup& group, const std::function<void(QWidget*)>& present)>
        controllerRows{};
    // Quits the app, as Ctrl+Q does in the library window; Ctrl+Q does nothing when empty.
    std::function<void()> quit{};
  };

  explicit SettingsWindow(Inputs inputs, QWidget* parent = nullptr);
  ~SettingsWindow() override;

  static std::string title(SettingsPane pane);
  static const std::vector<SettingsPane>& panes();

  // Shows the pane the router asks for and marks its row; a router asking for nothing leaves
  // the shown pane.
  void followRouter();
  void showPane(SettingsPane pane);
  SettingsPane pane() const { return pane_; }
  // The row the window marks; none when it marks none.
  std::optional<SettingsRow> markedRow() const { return marked_; }
  // The shown pane's row for a link; nullptr when the shown pane has none.
  SettingsFormRow* row(SettingsRow which) const;
  // The shown pane's rows, in order.
  std::vector<SettingsFormRow*> rows() const;
  // The stores of the Shaders pane with what their caches hold, as last read.
  const std::map<Store, ShaderCache::Summary>& shaderSummaries() const { return shaders_; }
  // Builds the shown pane again when what it shows changed.
  void refresh();
  // Shows a sheet over the window, in place of the one shown; none closes it.
  void present(QWidget* sheet);
  QWidget* presented() const { return sheet_; }
  // Opens the removal sheet.
  void removeApp();

  // The pane's texts, for the clearing question.
  static std::string clearQuestion(Store store);
  static std::string clearDetail(Store store);
  // How much of its size a store's pipeline cache uses; no limit for "No limit".
  struct Usage {
    std::int64_t bytes = 0;
    std::optional<std::int64_t> limit;
    // None without a limit; 1 for a limit of 0 or less.
    std::optional<double> fraction() const;
    bool isOver() const { return limit && *limit < bytes; }
    bool operator==(const Usage&) const = default;
  };
  // None when the cache holds no bytes; the compiled bytes when it reports them.
  static std::optional<Usage> usage(const OwnPipelineCache::Summary& cache, ShaderCacheSize size,
                                    std::uint64_t memory);
  // "1.5 GB of 2 GB used", or "1.5 GB used" without a limit.
  static std::string usageText(const Usage& usage);
  // The ready count and when the cache was last used.
  static std::string pipelineDetail(const OwnPipelineCache::Summary& cache, Date now);
  static std::string savedDetail(const ShaderCache::Summary& summary, Date now);
  // A store row's line when there is no usage line.
  static std::string detail(const ShaderCache::Summary& summary, bool packCounts,
                            bool pipelineCache, Date now);
  // "Last used 5 minutes ago."; none without a date. A date after now reads as now.
  static std::string lastUsedSentence(std::optional<Date> lastUsed, Date now);
  // The picker's label of a size; the automatic one names this machine's budget.
  static std::string sizeLabel(ShaderCacheSize size, std::uint64_t memory);
  // A library game's tip with a code its own warm-up accepts.
  struct WarmUp {
    std::string id;
    // The title, with the store's when another such game has the same title.
    std::string title;
    GameTip tip;
    bool operator==(const WarmUp&) const = default;
  };
  static std::vector<WarmUp> warmUps(const std::vector<GameItem>& games);
  // The clearing question's message: what clearing does, then each of the store's games
  // whose warm-up code rebuilds them.
  static std::string clearMessage(Store store, const std::vector<GameItem>& games);
  // The logging rows' notes: each store, in store order, whose running session logs
  // otherwise than `logging` says and so changes only at its next restart.
  static std::vector<std::string> sessionNotes(bool logging, const std::map<Store, bool>& sessions);
  // The Support pane's last reading of the store sessions; empty while it doesn't watch.
  const std::map<Store, bool>& sessions() const { return sessions_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Escape and Ctrl+W close the window, Ctrl+Q quits. Only keys no control took arrive here,
  // so a sheet's Escape and the shortcut recorder keep theirs.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Facts;
  Facts facts() const;
  void build();
  void buildGeneral(QVBoxLayout& form);
  void buildGames(QVBoxLayout& form);
  void buildGameDefaults(QVBoxLayout& form);
  void buildShaders(QVBoxLayout& form);
  void buildShaderSize(QVBoxLayout& form);
  void buildWarmUps(QVBoxLayout& form);
  void buildEngine(QVBoxLayout& form);
  void buildSupport(QVBoxLayout& form);
  void buildAbout(QVBoxLayout& form);
  void loadShaders();
  void clearShaders(Store store);
  void scheduleRefresh();
  void markRow();
  // The rows' controls: a switch for a setting of the model or an interface preference.
  QCheckBox* settingSwitch(bool Preferences::*field, const std::string& title);
  QCheckBox* flagSwitch(UIPreferences::Flag flag, const std::string& title);
  // A row with such a switch, added to the group.
  void switchRow(SettingsGroup& rows, bool Preferences::*field, const std::string& title,
                 const std::string& explanation, std::optional<SettingsRow> link = {});
  void switchRow(SettingsGroup& rows, UIPreferences::Flag flag, const std::string& title,
                 const std::string& explanation, std::optional<SettingsRow> link = {});
  // A titled group of the pane's form, and the note under it.
  SettingsGroup* group(QVBoxLayout& form, const std::string& header);
  void note(QVBoxLayout& form, const std::string& text);
  void buildStatus(QVBoxLayout& form);
  // The Support pane's session watch (settings_support_pane.cpp): what it watches for, and
  // its reading every 5 seconds while the pane shows.
  struct SessionWatch {
    bool debugLogging = false;
    std::set<Store> clients;
    bool operator==(const SessionWatch&) const = default;
  };
  void watchSessions();
  void endSessionWatch();
  void readSessions(long long run);
  // Lays the shown sheet out at its whole height (the window grows to the screen's height for
  // it), centred, whenever its content changes.
  void placeSheet();
  // Puts the focus on `wanted`, else on the open pane's entry, so the ring never lands on
  // another pane's entry when the focused control goes away.
  void focusInPane(QWidget* wanted);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  Inputs in_;
  SettingsPane pane_ = SettingsPane::general;
  std::optional<SettingsRow> marked_;
  QLabel* heading_ = nullptr;
  std::map<SettingsPane, SidebarItem*> paneButtons_;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  std::unique_ptr<Facts> shown_;
  std::map<Store, ShaderCache::Summary> shaders_;
  long long shaderLoads_ = 0;
  bool refreshPending_ = false;
  // The player changed a control since the pane was built: the next refresh builds it again.
  bool edited_ = false;
  QWidget* sheet_ = nullptr;
  // What had the focus when the sheet came up; it gets it back when the sheet goes.
  QPointer<QWidget> sheetOpener_;
  // How to find that control again in a form built while the sheet was up.
  QString openerKey_;
  QWidget* shade_ = nullptr;
  // A placement is under way; the sheet's own resize it causes is not a new change.
  bool placing_ = false;
  bool placePending_ = false;
  CopyGroup* copied_ = nullptr;
  std::shared_ptr<bool> alive_;
  std::optional<SessionWatch> watch_;
  std::map<Store, bool> sessions_;
  long long watchRun_ = 0;
  std::stop_source watchStop_;
};

// A group of rows on the raised ground, with a hairline between each two.
class SettingsGroup : public QWidget {
 public:
  explicit SettingsGroup(QWidget* parent = nullptr);
  void add(QWidget* row);
  int count() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* rows_;
};

}  // namespace ombrel
