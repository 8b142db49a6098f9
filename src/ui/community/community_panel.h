// The community in the top bar: a small button with the chat service's mark that opens a
// popover inviting the player to the community chat, with the app's own help and a support
// mail as the other ways to get help; in a build without a chat, the help symbol and those
// two ways alone. Every control of the panel that leads away closes the
// popover first, so nothing opens behind it.
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "base/brand.h"
#include "ui/community/community_views_copy.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"

namespace ombrel {

class BarTagButton;
class QuietButton;
class TextBlock;

// The chat service's mark, fitted into a rectangle with its proportions kept and centred;
// filled with the odd-even rule, so its eyes stay open.
namespace DiscordSymbol {
QPainterPath path(const QRectF& rect);
}  // namespace DiscordSymbol

// The mark at a height, in one colour; screen readers pass over it.
class DiscordLogo : public QWidget {
 public:
  DiscordLogo(double height, BrandColor color, QWidget* parent = nullptr);
  double logoHeight() const { return height_; }
  BrandColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double height_;
  BrandColor color_;
};

// The panel's main button, in the chat service's colour.
class DiscordButton : public KitButton {
 public:
  explicit DiscordButton(const QString& title, QWidget* parent = nullptr);
  // As drawn now.
  double fillOpacity() const;
  double borderOpacity() const;
  QSize sizeHint() const override;

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;
};

class CommunityPanel : public QWidget {
 public:
  struct Calls {
    // Closes the popover; every control that leads away calls it first.
    std::function<void()> close;
    std::function<void(const std::string& url)> openURL;
    std::function<void()> showHelp;
    std::function<void()> contactSupport;
    // A demo panel opens no link and writes no mail.
    bool demo = false;
    // The community chat's address, this build's by default; without one the panel offers no
    // chat.
    std::string chat = Brand::communityChat;
    // Whether this copy has the vote, whose news the chat's invitation then names.
    bool vote = false;

    // What the panel's texts may invite to.
    CommunityPanelCopy::Offers offers() const;
  };

  explicit CommunityPanel(Calls calls, QWidget* parent = nullptr);

  TextBlock* titleText() const { return title_; }
  const std::vector<TextBlock*>& featureTexts() const { return features_; }
  DiscordButton* chatButton() const { return chat_; }
  TextBlock* chatNote() const { return note_; }
  QWidget* rule() const { return rule_; }
  QuietButton* helpButton() const { return help_; }
  QuietButton* supportButton() const { return support_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Closes, then runs the effect once the popover is gone.
  void leave(std::function<void()> effect);

  Calls calls_;
  TextBlock* title_ = nullptr;
  std::vector<TextBlock*> features_;
  DiscordButton* chat_ = nullptr;
  TextBlock* note_ = nullptr;
  QWidget* rule_ = nullptr;
  QuietButton* help_ = nullptr;
  QuietButton* support_ = nullptr;
};

// The top bar's button and its popover.
class CommunityButton : public QWidget {
 public:
  CommunityButton(CommunityPanel::Calls calls, bool labeled = true, QWidget* parent = nullptr);
  ~CommunityButton() override;

  // Only the mark in the bar's narrower layouts.
  void setLabeled(bool labeled);
  bool labeled() const { return labeled_; }
  // The form shown now.
  BarTagButton* button() const;
  bool showing() const { return showing_; }
  // The open popover's panel; null while it is closed.
  CommunityPanel* panel() const;
  void toggle();

 private:
  CommunityPanel::Calls calls_;
  bool labeled_;
  bool showing_ = false;
  BarTagButton* labeledButton_ = nullptr;
  BarTagButton* markButton_ = nullptr;
  QPointer<ArrowPopupWindow> popup_;
  QPointer<CommunityPanel> panel_;
};

}  // namespace ombrel
