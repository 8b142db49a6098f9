// The home of a first run, shown while the player has no game: how far the stores are set
// up, the next step (set up a store, open a ready one, add a game, bring games over), a live
// row for every store being set up, why a set-up is blocked or failed, and a pointer to the
// game check. It renders the view state and keeps nothing of its own.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/view/view_state.h"
#include "ui/library/library_context.h"
#include "ui/library/store_panel.h"

class QAbstractButton;
class QVBoxLayout;

namespace ombrel {

class IssueCatalog;
class LibraryUIState;
class TextBlock;

class EmptyHome : public QWidget {
 public:
  static constexpr int maximumWidth = 560;
  static constexpr int columnWidth = 430;

  enum class Phase { notSetUp, settingUp, ready, attention };

  // The stores the home speaks of: Steam first, even without a row, then every other row's
  // store in the view state's order.
  static std::vector<Store> homeStores(const ViewState& view);
  // From the store's first row; no row counts as not set up.
  static Phase phase(const ViewState& view, Store store);
  static std::vector<Store> readyStores(const ViewState& view);
  static std::vector<Store> settingUpStores(const ViewState& view);
  static std::vector<Store> attentionStores(const ViewState& view);
  // Not set up and not blocked: each gets a Set Up button.
  static std::vector<Store> storesToSetUp(const ViewState& view, const IssueCatalog* issues);
  // Not set up and blocked: each gets a note with the blocking issue instead.
  static std::vector<Issue> blockedIssues(const ViewState& view, const IssueCatalog* issues);
  // The listed issue of every store that needs attention.
  static std::vector<Issue> attentionIssues(const ViewState& view);
  static std::string title(const ViewState& view);
  static std::string message(const ViewState& view);
  // Store titles as "A and B" / "A, B, and C", and "A or B".
  static std::string andList(const std::vector<std::string>& titles);
  static std::string orList(const std::vector<std::string>& titles);

  // What one set-up row shows.
  struct SetUpRow {
    Store store = Store::steam;
    std::string status;
    // None: the line sweeps.
    std::optional<double> fraction;
    bool showInstaller = false;
    // The activity to cancel; none: no Cancel.
    std::optional<std::string> cancel;
    bool operator==(const SetUpRow&) const = default;
  };
  static SetUpRow setUpRow(const ViewState& view, Store store);

  struct Inputs {
    StoreOperations operations;
    // Builds the issues that block a set-up; none: no store counts as blocked.
    std::shared_ptr<const IssueCatalog> issues;
    // Show Installer, Cancel and the issue cards' recovery and log buttons do nothing then.
    bool isDemo = false;
    // Add a Game and Check a Game go through it; none: they do nothing.
    LibraryUIState* ui = nullptr;
  };
  // Over the context's model, when it has one.
  static Inputs through(const LibraryContext& context);

  explicit EmptyHome(Inputs inputs, QWidget* parent = nullptr);
  ~EmptyHome() override;

  void apply(const ViewState& view);

  // The parts, for tests.
  TextBlock* titleText() const { return title_; }
  TextBlock* messageText() const { return message_; }
  // The action row's buttons, in order.
  std::vector<QAbstractButton*> actionButtons() const;
  // The buttons of a store's set-up row, in order; empty without a row.
  std::vector<QAbstractButton*> setUpRowButtons(Store store) const;
  std::vector<Store> setUpRowStores() const;
  QWidget* setUpRowWidget(Store store) const;
  std::vector<QWidget*> blockedNotes() const;
  std::vector<QWidget*> issueCards() const;
  QAbstractButton* gameCheckButton() const { return gameCheck_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 private:
  struct Row;
  struct Plan {
    std::string title;
    std::string message;
    std::vector<SetUpRow> rows;
    std::optional<Store> open;
    std::vector<Store> setUp;
    std::vector<Issue> blocked;
    std::vector<Issue> attention;
    bool operator==(const Plan&) const = default;
  };
  static Plan plan(const ViewState& view, const IssueCatalog* issues);
  void rebuildActions();
  void rebuildRows();
  void rebuildNotes();
  void rebuildCards();

  Inputs inputs_;
  std::optional<Plan> plan_;
  QVBoxLayout* column_;
  TextBlock* title_;
  TextBlock* message_;
  QWidget* rows_;
  QWidget* actions_;
  QWidget* notes_;
  QWidget* cards_;
  QAbstractButton* gameCheck_ = nullptr;
  std::map<Store, std::unique_ptr<Row>> rowParts_;
};

}  // namespace ombrel
