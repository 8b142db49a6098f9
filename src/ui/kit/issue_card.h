// The one card that shows a reported problem wherever the interface reports one: its title and
// message, the button of its recovery, an optional dismiss button, what changed since the game
// last ran well, Help, and details with the log path, Show Log and Send Diagnostics. It owns
// only its layout, its details toggle and the web page its Help falls back to; every other
// action is the caller's closure.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "model/view/issue.h"
#include "ui/kit/run_changes_line.h"

class QAbstractButton;

namespace ombrel {

class IssueActionRow;
class SelectableText;
class TextBlock;

// The title of the button that runs a recovery; none when the recovery offers no button.
// The issue catalogue's titles; setting links have none yet.
std::optional<std::string> recoveryTitle(const Recovery& recovery);

class IssueView : public QWidget {
 public:
  using Action = std::function<void()>;
  // Opens a web address; the desktop's browser by default.
  using URLOpener = std::function<void(const std::string& url)>;

  // The card's inputs, in their order; an empty optional action means no such button.
  struct Inputs {
    Issue issue;
    // The narrow form: stripe beside the content, no background, at most 300 wide.
    bool compact = false;
    // Whether the details start open.
    bool showDetails = false;
    // Draws the recovery button focused whatever the real focus (demo scenes).
    bool forceFocused = false;
    Action onRecover;
    Action onDismiss;
    Action onShowLog;
    // Absent: Help opens the issue's web help page.
    Action onHelp;
    Action onSendDiagnostics;
    std::optional<RunChangesReport> changes;
    std::function<void(const RunFix&)> onFix;
  };

  static constexpr int compactMaxWidth = 300;
  static constexpr int regularMaxWidth = 430;
  static constexpr double stripeWidth = 3;

  // Draws the line of the changes in place of the plain summary.
  using ChangesView = std::function<QWidget*(
      const RunChangesReport&, std::function<void(const RunFix&)> onFix, QWidget* parent)>;

  explicit IssueView(Inputs inputs, QWidget* parent = nullptr, URLOpener openURL = {},
                     ChangesView changesView = {});

  // How a card's links open: the app's route once set (off the interface thread, the player
  // told where nothing opened), else Qt's desktop services. Main thread.
  static URLOpener desktopURLOpener();
  static void setDesktopURLOpener(URLOpener opener);

  const Inputs& inputs() const { return inputs_; }
  // A log path or a diagnostics action: only then are there a toggle and details.
  bool hasDetails() const;
  bool showDetails() const { return showDetails_; }
  void setShowDetails(bool shown);
  // The one-row arrangement of recovery, details and Help, or the recovery stacked above.
  bool actionsInOneRow() const;

  // The parts, for the views that embed the card and for tests; absent parts are null.
  TextBlock* titleText() const { return title_; }
  TextBlock* messageText() const { return message_; }
  TextBlock* footnoteText() const { return footnote_; }
  QAbstractButton* closeButton() const { return close_; }
  QAbstractButton* recoveryButton() const { return recovery_; }
  QAbstractButton* detailsToggle() const { return detailsToggle_; }
  QAbstractButton* helpButton() const { return help_; }
  QWidget* detailsSection() const { return details_; }
  SelectableText* logPath() const { return logPath_; }
  QAbstractButton* showLogButton() const { return showLog_; }
  QAbstractButton* sendDiagnosticsButton() const { return sendDiagnostics_; }
  RunChangesIssueLine* changesLine() const { return changesLine_; }

  bool hasHeightForWidth() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void build();
  void applyLook();
  void placeCloseButton();
  void openHelp();
  void refreshNow();
  bool highContrast() const;

  Inputs inputs_;
  URLOpener openURL_;
  ChangesView changesView_;
  bool showDetails_;

  QWidget* content_ = nullptr;
  TextBlock* title_ = nullptr;
  TextBlock* message_ = nullptr;
  TextBlock* footnote_ = nullptr;
  QAbstractButton* close_ = nullptr;
  RunChangesIssueLine* changesLine_ = nullptr;
  IssueActionRow* actions_ = nullptr;
  QAbstractButton* recovery_ = nullptr;
  QAbstractButton* detailsToggle_ = nullptr;
  QAbstractButton* help_ = nullptr;
  QWidget* details_ = nullptr;
  SelectableText* logPath_ = nullptr;
  QAbstractButton* showLog_ = nullptr;
  QAbstractButton* sendDiagnostics_ = nullptr;
};

}  // namespace ombrel
