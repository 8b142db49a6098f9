// The small menu under "Bring from another app": the apps whose folder the games-folder panel
// can open at, and "Another Folder…" for the panel's own choice.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "library/adding/wine_prefix_finder.h"
#include "ui/kit/popover_frame.h"

namespace ombrel {

class ImportFolderMenu : public PopoverPanel {
 public:
  static constexpr int menuWidth = 280;
  using Choose = std::function<void(std::optional<ImportFolderHint>)>;
  // `forceHover` draws that app's row as hovered, for pictures of the menu.
  ImportFolderMenu(std::optional<std::string> forceHover, Choose choose, QWidget* parent = nullptr);
};

using ImportFolderMenuWindow = PopoverWindow<ImportFolderMenu>;

}  // namespace ombrel
