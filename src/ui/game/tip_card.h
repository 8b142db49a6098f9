// A game's tip: "Tip:" and its sentence, the code to copy with its Copy Code button and who
// gave it, and a close button that hides this tip for good. The code line puts everything on
// one row when it fits, else the credit under the code.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/game_item.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/page_card.h"

class QLabel;

namespace ombrel {

class QuietButton;

// Whether a tip was closed for good, and closing one: the interface preferences behind it.
struct TipDismissal {
  std::function<bool(const std::string& tipID)> isDismissed;
  std::function<void(const std::string& tipID)> dismiss;
};

class TipCode : public QWidget {
 public:
  // Null `timer` means the live hold.
  explicit TipCode(const GameTip& tip, std::unique_ptr<HoldTimer> timer = nullptr,
                   QWidget* parent = nullptr);
  ~TipCode() override;

  QLabel* code() const { return code_; }
  QuietButton* copyButton() const { return copyButton_; }
  CopyButton* copier() const { return copier_.get(); }
  TextBlock* credit() const { return credit_; }
  // All on one line; else the credit sits under the code.
  bool wide() const { return wide_; }
  // The width the one-line arrangement needs.
  int wideWidth() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(int width);

  QLabel* code_ = nullptr;
  QuietButton* copyButton_ = nullptr;
  std::unique_ptr<CopyButton> copier_;
  TextBlock* credit_ = nullptr;
  bool wide_ = true;
};

class TipCard : public QWidget {
 public:
  TipCard(const GameTip& tip, TipDismissal dismissal, PageCardSurface surface,
          std::unique_ptr<HoldTimer> timer = nullptr, QWidget* parent = nullptr);

  const GameTip& tip() const { return tip_; }
  // Null once the tip is dismissed: the card then takes no room.
  PageCard* card() const { return card_; }
  TipCode* code() const { return code_; }
  // "Tip: " and the sentence, as read aloud and as tests see it.
  QString lineText() const;

 private:
  void dismiss();

  GameTip tip_;
  TipDismissal dismissal_;
  PageCard* card_ = nullptr;
  TipCode* code_ = nullptr;
  QWidget* line_ = nullptr;
};

}  // namespace ombrel
