#include "ui/kit/popover_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <memory>

#include "support/qt/qt_testing.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

class WordsPanel : public PopoverPanel {
 public:
  explicit WordsPanel(std::string words) : PopoverPanel(220) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->addWidget(new TextBlock(std::move(words), TextStyle{TextStep::body.font()}, this));
  }
};

using WordsWindow = PopoverWindow<WordsPanel>;

TEST(PopoverPanel, KeepsItsWidthAndGrowsWithItsWrappedText) {
  testing::qtApp();
  WordsPanel shortPanel("One line.");
  WordsPanel longPanel(std::string(40, 'w') + " " + std::string(40, 'w') + " " +
                       std::string(40, 'w'));
  EXPECT_EQ(shortPanel.width(), 220);
  EXPECT_EQ(shortPanel.sizeHint().width(), 220);
  EXPECT_GT(longPanel.heightForWidth(100), shortPanel.heightForWidth(100));
  EXPECT_EQ(longPanel.heightForWidth(100), longPanel.heightForWidth(220));
}

TEST(PopoverHolder, OpensInPlaceOfTheLastAndTellsOnlyThePlayersClosing) {
  testing::qtApp();
  QWidget anchor;
  anchor.resize(60, 30);
  anchor.show();
  int closings = 0;
  auto make = [&](std::string words) {
    return new WordsWindow(new WordsPanel(std::move(words)), [&] { ++closings; }, &anchor);
  };
  auto holder = std::make_unique<PopoverHolder<WordsWindow>>();
  holder->open(make("first"), &anchor);
  QPointer<WordsWindow> first = holder->window();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->width(), 220);

  // A new popup takes the place of the old one, which goes without reading as a closing.
  holder->open(make("second"), &anchor);
  EXPECT_FALSE(first);
  EXPECT_EQ(closings, 0);
  QPointer<WordsWindow> second = holder->window();

  holder->hide();
  EXPECT_EQ(closings, 1);
  EXPECT_EQ(holder->window(), second.data());

  holder->open(make("third"), &anchor);
  QPointer<WordsWindow> third = holder->window();
  holder->close();
  EXPECT_EQ(closings, 2);
  EXPECT_EQ(holder->window(), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(third);

  holder->open(make("fourth"), &anchor);
  QPointer<WordsWindow> fourth = holder->window();
  holder.reset();
  EXPECT_FALSE(fourth);
  EXPECT_EQ(closings, 2);
}

}  // namespace
}  // namespace ombrel
