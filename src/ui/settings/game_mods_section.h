// The Mods block of the game settings sheet's Advanced page: the Load-mods switch with what
// the game's folders hold, the loader-file button and its popover of the known loaders, and
// the notes with the button that opens the game's folder. It reads which loader files exist
// (off the main thread) and hands the chosen names to the host; it never copies a file.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/library_upkeep.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/popover_frame.h"
#include "ui/settings/game_settings_editor.h"

class QCheckBox;
class QVBoxLayout;

namespace ombrel {

// The known loaders as check boxes; the last chosen one can't be unticked.
class LoaderPopover : public PopoverPanel {
 public:
  LoaderPopover(const std::vector<std::string>& chosen,
                std::function<void(std::vector<std::string>)> choose, QWidget* parent = nullptr);
  // One per known loader, in the known order.
  const std::vector<QCheckBox*>& boxes() const { return boxes_; }

 private:
  std::vector<QCheckBox*> boxes_;
};
using LoaderPopoverWindow = PopoverWindow<LoaderPopover>;

// "winhttp.dll, version.dll" with the up-and-down chevron after it.
class LoaderFileButton : public QuietButton {
 public:
  LoaderFileButton(const std::string& names, QWidget* parent = nullptr);
  const std::string& names() const { return names_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string names_;
};

class GameModsSection : public QWidget {
 public:
  struct Inputs {
    GameModsState state;
    GameSettingsEditor editor;
    std::function<void()> showFolder;
    // A list chooses those names; none turns mods off.
    std::function<void(std::optional<std::vector<std::string>>)> set;
    // Runs the scan's file tests away from the main thread; the thread pool by default.
    std::function<void(std::function<void()>)> background{};
  };

  explicit GameModsSection(Inputs inputs, QWidget* parent = nullptr);
  ~GameModsSection() override;

  // The loader names the folders were seen to hold; none until the scan has finished.
  const std::optional<std::vector<std::string>>& looked() const { return looked_; }
  // The found list the status and the switch use: the state's, else the section's own scan.
  std::optional<std::vector<std::string>> found() const;
  // The status line under Load mods, as shown; none without one.
  std::optional<std::string> status() const;
  QCheckBox* loadSwitch() const { return loadSwitch_; }
  // Present only while mods are on.
  LoaderFileButton* loaderButton() const { return loaderButton_; }
  // Present only while the popover is open.
  LoaderPopoverWindow* loaderPopover() const { return popover_.window(); }
  void openLoaderPopover();

 private:
  void scan();
  void landScan(std::vector<std::string> names);
  // The Load-mods row, made again when the scan lands so its status follows.
  QWidget* makeLoadRow();
  void switched(bool on);

  Inputs in_;
  std::optional<std::vector<std::string>> looked_;
  QVBoxLayout* column_ = nullptr;
  QWidget* loadRow_ = nullptr;
  QCheckBox* loadSwitch_ = nullptr;
  LoaderFileButton* loaderButton_ = nullptr;
  PopoverHolder<LoaderPopoverWindow> popover_;
};

}  // namespace ombrel
