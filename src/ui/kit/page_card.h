// The standard card of pages, panels, popovers and sheets: an optional icon beside a column of
// title, content, actions and footnote, an optional close button, a width limit and one of two
// surfaces, raised or glass. Also the four text styles card content uses, the close button
// other cards reuse, and the card's entrance and exit.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace ombrel {

enum class PageCardSurface { raised, glass };

// Glass cards round a little more than raised ones.
constexpr double radius(PageCardSurface surface) {
  return surface == PageCardSurface::glass ? Radius::xl : Radius::l;
}

namespace PageCardSize {
inline constexpr double regular = 470;
inline constexpr double wide = 560;
// The room kept free on the trailing side of text that runs beside the close button.
inline constexpr double padding = 28;
}  // namespace PageCardSize

struct PageCardClose {
  // The tooltip.
  std::string help;
  // The spoken label; the tooltip when none is given.
  std::string label;
  std::function<void()> action;

  PageCardClose(std::string tooltip, std::optional<std::string> spoken, std::function<void()> run)
      : help(tooltip),
        label(spoken ? std::move(*spoken) : std::move(tooltip)),
        action(std::move(run)) {}
};

// The styles of card text: each sets the font and the level and lets the text grow downwards.
TextStyle cardHeading();
TextStyle cardBody();
TextStyle cardDetail();
TextStyle cardFootnote();

// A small round "xmark" button that runs the close description's action; other cards reuse it.
class PageCardCloseButton : public BarIconButton {
 public:
  explicit PageCardCloseButton(const PageCardClose& close, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
};

namespace PageCardMotion {
struct Transition {
  // Scale from `scale`, anchored at the top, along with the fade; else a fade alone.
  bool scales = true;
  double scale = 0.98;
  Motion::Animation insertion = Motion::appear;
  Motion::Animation removal = Motion::standard;
  bool operator==(const Transition&) const = default;
};
// Under Reduce Motion a card only fades in and out.
Transition transition(bool reduceMotion);
}  // namespace PageCardMotion

class PageCard : public QWidget {
 public:
  enum class Alignment { top, center, bottom };

  struct Options {
    std::optional<std::string> title{};
    std::optional<std::string> footnote{};
    std::optional<PageCardClose> close{};
    double maxWidth = PageCardSize::regular;
    // How the icon, the text column and an inline close button line up.
    Alignment alignment = Alignment::top;
  };

  // The card takes over `content`, `icon` and `actions`; any of them may be null or empty.
  PageCard(Options options, QWidget* content, QWidget* icon = nullptr,
           std::vector<QWidget*> actions = {}, QWidget* parent = nullptr);
  ~PageCard() override;

  // The same card on another surface.
  PageCard& surface(PageCardSurface surface);
  PageCardSurface cardSurface() const { return surface_; }
  double cornerRadius() const { return radius(surface_); }

  const Options& options() const { return options_; }
  TextBlock* titleText() const { return title_; }
  TextBlock* footnoteText() const { return footnote_; }
  QWidget* content() const { return content_; }
  QWidget* icon() const { return icon_; }
  // The row of action buttons; null without actions.
  QWidget* actionsRow() const { return actions_; }
  QWidget* closeButton() const { return close_; }

  // Runs the entrance: a fade, with a slight growth from the top unless Reduce Motion is on.
  void appear();
  // Runs the exit, then calls `done`, where the caller takes the card away.
  void disappear(std::function<void()> done);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void placeClose();
  void updateContent();

  Options options_;
  PageCardSurface surface_ = PageCardSurface::raised;
  TextBlock* title_ = nullptr;
  TextBlock* footnote_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* icon_ = nullptr;
  QWidget* actions_ = nullptr;
  QWidget* close_ = nullptr;
  // Holds the close button's place in the row when it sits inline.
  QWidget* closeSlot_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  // What the card last laid over its content's environment.
  Environment::Layer appliedLayer_;
};

}  // namespace ombrel
