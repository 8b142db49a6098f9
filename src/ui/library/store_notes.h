// Small notes about setting up stores: which browser a store's sign-in uses (with a warning
// look while sign-in cannot work), the warning that a store cannot be set up, and the issue
// that explains why.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "model/view/issue.h"
#include "model/view/store_item.h"

namespace ombrel {

class IssueCatalog;
class TextBlock;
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

}  // namespace ombrel
