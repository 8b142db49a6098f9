// The pieces every onboarding page is made of: the page frame (Back, the step rail or its
// caption, the title, the message, the content and the actions), the step rail, the quiet
// link buttons, fact rows with their marks, the "what's next" line and the text of
// sentences whose bold lead is drawn in a colour of its own. Main thread only.
#pragma once

#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/kit_button.h"
#include "ui/kit/tokens.h"
#include "ui/onboarding/onboarding_logic.h"

class QVBoxLayout;

namespace ombrel {

class MotionValue;

// A sentence of inline Markdown: its strong runs in their own weight and colour, the rest in
// the base colour. Plain-text inserts only.
class OnboardingSentence final : public QWidget {
 public:
  struct Look {
    FontToken font{TextStep::body.font()};
    BrandColor color = Brand::creamColor;
    FontWeight strongWeight = FontWeight::medium;
    BrandColor strongColor = Brand::creamColor;
    double lineSpacing = 0;
  };
  OnboardingSentence(const std::string& markdown, Look look, QWidget* parent = nullptr);

  // The text as read, without marks.
  const std::string& plainText() const { return plain_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::string plain_;
  Look look_;
  std::unique_ptr<QTextDocument> document_;
};

// The quiet link of Skip, Back and the pages' second actions, plain or in a capsule.
class OnboardingLink final : public KitButton {
 public:
  OnboardingLink(const QString& title, bool capsule, QWidget* parent = nullptr);
  // A leading symbol, as Back's chevron.
  void setLeadingSymbol(const char* name) { symbol_ = name; updateGeometry(); }
  // The label's colour for the state: cream when lit, stone at rest, tertiary disabled.
  static BrandColor labelColor(const ButtonState& state);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool capsule_;
  const char* symbol_ = nullptr;
};

// Four segments of numbered steps, moving from the step the player came from to the current
// one when it appears, with the percentage at its end on the set-up page.
class OnboardingStepRail final : public QWidget {
 public:
  // `arrived`: the page was shown before, so the rail stands at its step at once.
  OnboardingStepRail(int current, std::optional<double> progress, bool forward, bool arrived,
                     QWidget* parent = nullptr);
  ~OnboardingStepRail() override;

  int current() const { return current_; }
  // The step the rail shows now; fractional while it moves.
  double shownStep() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int current_;
  std::optional<double> progress_;
  MotionValue* shown_;
  bool arrived_ = false;
};

// The mark at the end of a fact row.
class OnboardingMarkIcon final : public QWidget {
 public:
  OnboardingMarkIcon(MacRow::Mark mark, QWidget* parent = nullptr);
  static BrandColor color(MacRow::Mark mark);
  static const char* symbol(MacRow::Mark mark);
  static std::string spokenLabel(MacRow::Mark mark);
  QSize sizeHint() const override { return {16, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MacRow::Mark mark_;
};

// The rows' container; as a panel on the raised ground with a hairline edge.
class OnboardingRows final : public QWidget {
 public:
  OnboardingRows(bool panel, QWidget* parent = nullptr);
  void add(QWidget* row);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool panel_;
  QVBoxLayout* column_;
};

namespace OnboardingKit {

// The kit's three text styles for page bodies.
QWidget* body(const std::string& text, QWidget* parent);
QWidget* heading(const std::string& text, QWidget* parent);
QWidget* note(const std::string& text, QWidget* parent);
// The turn-down arrow and a sentence whose bold lead shows in medium cream.
QWidget* nextLine(const std::string& markdown, QWidget* parent);
// A fact row: the label column, the value column, and the mark column when there is a mark
// or it is reserved. The row reads as one element.
// `spoken` is the value as read out; `valueFont` the font of its first line.
QWidget* row(const std::string& label, std::optional<MacRow::Mark> mark, QWidget* value,
             bool reservesMark, QWidget* parent, const std::string& spoken = {},
             const FontToken& valueFont = TextStep::body.font());
// A value column of stacked parts, 6 apart.
QWidget* stack(const std::vector<QWidget*>& parts, QWidget* parent, int spacing = 6);

struct Page {
  std::optional<int> step{};
  std::string title{};
  std::optional<std::string> message{};
  std::optional<double> progress{};
  bool hero = false;
  // Back, when the flow gives one.
  std::function<void()> back{};
  bool forward = true;
  // The same page is drawn again with new facts: no arrival.
  bool arrived = false;
};
// The page column: at most 600 wide.
QWidget* page(const Page& page, QWidget* content, const std::vector<QWidget*>& actions,
              QWidget* parent);

}  // namespace OnboardingKit

}  // namespace ombrel
