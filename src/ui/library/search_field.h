// The search capsule of the library window's top bar. It shows the prompt and the command
// palette's shortcut, or the current search text with a button that clears it. Pressing it
// opens the command palette, whose field lies exactly over the capsule; while the capsule
// holds the keyboard focus, typing edits the search text directly. Ctrl+F leaves couch
// mode, gives it the focus and opens the palette: the window's one Find shortcut.
#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "ui/kit/kit_button.h"
#include "ui/library/all_games_state.h"
#include "ui/library/change_notice.h"
#include "ui/library/library_context.h"

class QAction;

namespace ombrel {

class SearchField : public KitButton {
  Q_OBJECT

 public:
  // The capsule's ideal and largest width; the palette's field is never narrower.
  static constexpr double fieldWidth = 280;
  static constexpr double fieldMinWidth = 180;
  // The clear button's square.
  static constexpr double clearSize = 18;

  SearchField(LibraryContext& context, QWidget* parent = nullptr);
  ~SearchField() override;

  // The long prompt, the short one, or empty while a search text shows.
  QString shownPrompt() const;
  // The prompt that fits a capsule of this width.
  static QString promptFor(double width);
  // "Ctrl+K" while no search text shows; empty otherwise.
  QString shownHint() const;
  QString query() const;
  QAbstractButton* clearButton() const { return clear_; }
  // Ctrl+F.
  QAction* findAction() const { return find_; }

  // Told the capsule's bounds in its window's coordinates whenever it moves or resizes; the
  // window hands them to the palette.
  void setBoundsReporter(std::function<void(const QRect&)> reporter);
  QRect windowBounds() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  KitShape focusShape() const override;
  bool hoverTarget(const ButtonState& state) const override;
  bool showsPress() const override { return false; }
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void queryChanged();
  void report();
  void find();

  LibraryContext context_;
  AllGamesState& state_;
  ChangeNotice<AllGamesState::Field>::Handle observing_;
  QAbstractButton* clear_;
  QAction* find_;
  std::function<void(const QRect&)> report_;
};

}  // namespace ombrel
