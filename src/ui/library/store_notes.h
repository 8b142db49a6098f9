// Small notes about setting up stores: which browser a store's sign-in uses (with a warning
// look while sign-in cannot work), the warning that a store cannot be set up, and the issue
// that explains why.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/view/issue.h"
#include "model/view/store_item.h"
#include "ui/kit/help_buttons.h"

class QAbstractButton;

namespace ombrel {

class IssueCatalog;
class TextBlock;
class ViewStore;
struct ViewState;

// The issue that keeps a store that is not set up from being set up; none in every other
// state, whatever the item's blocker holds.
std::optional<Issue> blockingIssue(const StoreItem& item, const IssueCatalog& catalog);
// The first row of the store decides; none without one.
std::optional<Issue> blockingIssue(const ViewState& view, Store store, const IssueCatalog& catalog);

class SignInBrowserNote : public QWidget {
 public:
  SignInBrowserNote(std::string text, bool warns, QWidget* parent = nullptr);
  // None for an absent item, or one without a sign-in note or with an empty one.
  static std::unique_ptr<SignInBrowserNote> make(const StoreItem* item, QWidget* parent = nullptr);

  const std::string& text() const { return text_; }
  bool warns() const { return warns_; }
  TextBlock* textBlock() const { return block_; }
  // "Warning: " and the text when it warns, else the text.
  static std::string accessibleText(const std::string& text, bool warns);

 protected:
  bool event(QEvent* event) override;

 private:
  void restyle();

  std::string text_;
  bool warns_;
  QWidget* symbol_ = nullptr;
  TextBlock* block_;
};

// Why a store cannot be set up: the issue's title and message beside a warning sign, with no
// action.
class SetUpBlockedNote : public QWidget {
 public:
  explicit SetUpBlockedNote(Issue issue, QWidget* parent = nullptr);
  const Issue& issue() const { return issue_; }
  TextBlock* titleText() const { return title_; }
  TextBlock* messageText() const { return message_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void restyle();

  Issue issue_;
  TextBlock* title_;
  TextBlock* message_;
};

// What the install notice's buttons ask of the model.
struct InstallNoticeOperations {
  // Forgets the published notice.
  std::function<void()> clear;
  // Forgets it and installs its game without showing it again.
  std::function<void()> confirm;
  ShowHelp showHelp;
};

// Holds a game's install back while the notice its profile carries is shown: Cancel (also on
// Return) or the notice's confirm button.
class InstallNoticeSheet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 460;
  static constexpr const char* helpTopic = "battlenet-china";

  // `dismiss` closes the sheet; it runs after the model operation of either button.
  InstallNoticeSheet(std::string gameID, ViewStore* views, InstallNoticeOperations operations,
                     std::function<void()> dismiss, QWidget* parent = nullptr);

  const std::string& gameID() const { return gameID_; }
  void apply(const ViewState& view);

  // The parts, for tests and for the presenter.
  TextBlock* titleText() const { return title_; }
  // Hidden without a notice for this game.
  TextBlock* messageText() const { return message_; }
  // Null without the game in the view state.
  QWidget* supportTag() const { return tag_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* confirmButton() const { return confirm_; }
  QAbstractButton* helpButton() const { return help_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void cancel();

  std::string gameID_;
  InstallNoticeOperations operations_;
  std::function<void()> dismiss_;
  QWidget* tagSlot_;
  QWidget* tag_ = nullptr;
  TextBlock* title_;
  TextBlock* message_;
  QAbstractButton* help_;
  QAbstractButton* cancel_;
  QAbstractButton* confirm_;
};

}  // namespace ombrel
