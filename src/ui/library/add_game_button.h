// The plus button of the library window's top bar. It asks for the add-game sheet at its
// chooser of ways to add a game: through the window's opener, so the sheet takes its place in
// the window's queue, or, where no window gives an opener, as a sheet of its own.
#pragma once

#include <functional>
#include <optional>

#include "ui/kit/button_styles.h"
#include "ui/library/add_game_start.h"

namespace ombrel {

class LibraryUIState;

class AddGameButton : public BarIconButton {
  Q_OBJECT

 public:
  using Opener = std::function<void(const AddGameStart&)>;

  // Without an opener a press shows the button's own sheet.
  explicit AddGameButton(Opener opener = {}, QWidget* parent = nullptr);
  ~AddGameButton() override;

  // The window's opener: the add-game sheet through the window's sheet queue.
  static Opener openerOf(LibraryUIState* ui);

  // The start of the sheet the button shows itself; none while none shows.
  const std::optional<AddGameStart>& presented() const { return presented_; }
  // The button's own sheet while it shows.
  QWidget* ownSheet() const { return sheet_; }
  // Closes the button's own sheet.
  void dismissSheet();

 private:
  void pressed();
  void present(const AddGameStart& start);

  Opener opener_;
  std::optional<AddGameStart> presented_;
  QWidget* sheet_ = nullptr;
};

}  // namespace ombrel
