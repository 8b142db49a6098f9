/*
 * Checks how a popover follows its panel and how the holder swaps popups. A panel has a fixed
 * width and a height that comes from its wrapped content; the popup window adds the arrow's height
 * and has to resize when that content changes. The holder tests open popups one after another,
 * follow their lifetime through QPointer, and count closings through the callback given to each
 * window.
 */
#include "ui/kit/popover_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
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
    // Margins of 18 on both sides leave the text 184 of the panel's 220 points to wrap in.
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
  // The panel answers for its own width whatever width it is asked about, so 100 and 220 give the
  // same height.
  EXPECT_EQ(longPanel.heightForWidth(100), longPanel.heightForWidth(220));
}

// A panel whose content changes after its popup opened, as a popover's does when a section
// opens, a line arrives or one goes.
class ChangingPanel : public PopoverPanel {
 public:
  ChangingPanel() : PopoverPanel(220) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->addWidget(new TextBlock("One line.", TextStyle{TextStep::body.font()}, this));
    more = new TextBlock(std::string(40, 'w') + " " + std::string(40, 'w'),
                         TextStyle{TextStep::body.font()}, this);
    // A layout leaves out hidden widgets, so the panel starts as high as one line and the button,
    // and grows when this is shown.
    more->hide();
    column->addWidget(more);
    button = new QPushButton(QStringLiteral("Send"), this);
    column->addWidget(button);
  }
  TextBlock* more;
  QPushButton* button;
};

TEST(PopoverWindow, FitsItsPanelAgainWheneverThePanelChanges) {
  testing::qtApp();
  QWidget anchor;
  anchor.setGeometry(200, 100, 40, 24);
  anchor.show();
  auto* panel = new ChangingPanel;
  PopoverWindow<ChangingPanel> popup(panel, {}, &anchor);
  // Popup windows are placed in screen coordinates, so the anchor's corner is mapped before the
  // rect is passed on.
  popup.placeUnder(QRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size()));
  popup.show();
  const QPoint placed = popup.pos();
  const auto fits = [&] {
    // A change of content reaches the popup's size through posted events, so the queue is run
    // before measuring.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(popup.height(), static_cast<int>(ArrowPopupWindow::arrowHeight) +
                                  panel->heightForWidth(panel->columnWidth()));
    // The popup grows and shrinks at its lower edge; its top left corner stays where placeUnder()
    // put it.
    EXPECT_EQ(popup.pos(), placed) << "it stays under its control";
    for (QWidget* child : {static_cast<QWidget*>(panel->more), static_cast<QWidget*>(panel->button)}) {
      // A hidden child keeps its old geometry, which may lie outside a popup that has shrunk.
      if (child->isHidden()) continue;
      EXPECT_TRUE(popup.rect().contains(QRect(child->mapTo(&popup, QPoint(0, 0)), child->size())))
          << child->metaObject()->className();
    }
    EXPECT_GE(panel->more->height(),
              panel->more->isHidden() ? 0 : panel->more->heightForWidth(panel->more->width()));
  };
  const int first = popup.height();
  fits();
  // This trace lasts to the end of the test, so a failure in the last step reports both messages.
  SCOPED_TRACE("a wrapped line arrives");
  panel->more->show();
  fits();
  EXPECT_GT(popup.height(), first);
  SCOPED_TRACE("and goes again");
  panel->more->hide();
  fits();
  EXPECT_EQ(popup.height(), first);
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
  // QPointer turns null when the window is destroyed, which tells a deleted popup from one that is
  // merely hidden.
  QPointer<WordsWindow> first = holder->window();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->width(), 220);

  // A new popup takes the place of the old one, which goes without reading as a closing.
  holder->open(make("second"), &anchor);
  EXPECT_FALSE(first);
  EXPECT_EQ(closings, 0);
  QPointer<WordsWindow> second = holder->window();

  // Hiding counts as a closing, yet the holder keeps the window. Opening the third popup then
  // replaces it without counting again, so the count goes from 1 to 2 only at close().
  holder->hide();
  EXPECT_EQ(closings, 1);
  EXPECT_EQ(holder->window(), second.data());

  holder->open(make("third"), &anchor);
  QPointer<WordsWindow> third = holder->window();
  holder->close();
  EXPECT_EQ(closings, 2);
  EXPECT_EQ(holder->window(), nullptr);
  // close() clears the holder's pointer at once, but the window itself goes by deferred deletion.
  // No event loop runs here, so that event is delivered by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(third);

  holder->open(make("fourth"), &anchor);
  QPointer<WordsWindow> fourth = holder->window();
  // Destroying the holder destroys the open popup with it, and the count stays at 2 because nobody
  // closed it.
  holder.reset();
  EXPECT_FALSE(fourth);
  EXPECT_EQ(closings, 2);
}

}  // namespace
}  // namespace ombrel
