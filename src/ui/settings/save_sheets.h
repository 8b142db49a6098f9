// The two sheets of the saves section: backing up one game's saves or every game's, and
// putting a backup back, with the folders it restores ticked one by one. Each acts through
// the saves centre and closes itself. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/ports/saves_center.h"

class QVBoxLayout;
class QCheckBox;

namespace ombrel {

class KitButton;
class PrimaryButton;
class SheetHeader;

// What both sheets share: the raised ground, its height for a width, and Escape and Return.
class SaveSheet : public QWidget {
 public:
  explicit SaveSheet(int width, QWidget* parent = nullptr);
  virtual void confirm() = 0;
  virtual void cancel() = 0;
  QSize sizeHint() const override { return {width_, heightForWidth(width_)}; }
  int heightForWidth(int across) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int width_;
};

class SaveBackupSheet : public SaveSheet {
 public:
  static constexpr int width = 520;

  struct Inputs {
    // None: every game with saves.
    std::optional<GameID> game{};
    // What the section shows now; the games listed come from it.
    SavesCenter::Overview overview{};
    // Starts the backup; the section shows how it ends.
    std::function<void(const std::optional<GameID>&)> backUp{};
    std::function<void()> dismiss{};
    bool demo = false;
    // Opened where no section shows what it does (the menus, the palette): with the saves
    // centre the sheet looks for saves itself as it opens, backs up through it and says how
    // the backup ended before it closes. `backUp` is then not used.
    std::shared_ptr<SavesCenter> saves{};
    // Told how that backup ended.
    std::function<void(const SavesCenter::Finished&)> finished{};
  };

  explicit SaveBackupSheet(Inputs inputs, QWidget* parent = nullptr);

  static std::string title(const std::optional<std::string>& game);
  // The header once the backup has ended.
  static std::string doneTitle(const std::optional<std::string>& game);
  // The rows the backup covers.
  std::vector<SavesCenter::Row> covered() const;
  // The games it would cover whose save folders it leaves out, every one of them.
  std::vector<SavesCenter::Overview::LeftOut> coveredLeftOut() const;
  void confirm() override;
  void cancel() override;
  KitButton* confirmButton() const { return confirm_; }
  // While its own look for saves is out.
  bool looking() const { return stage_ == Stage::looking; }
  // How its own backup ended; none before.
  const std::optional<SavesCenter::Finished>& result() const { return result_; }

 private:
  enum class Stage { looking, ready, backingUp, done };
  void build();

  Inputs in_;
  Stage stage_ = Stage::ready;
  std::optional<SavesCenter::Finished> result_;
  SheetHeader* header_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  KitButton* cancel_ = nullptr;
  KitButton* confirm_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SaveRestoreSheet : public SaveSheet {
 public:
  static constexpr int width = 540;

  struct Inputs {
    SavesCenter::Backup backup;
    // Reads the preview; none with a preview given.
    std::shared_ptr<SavesCenter> saves{};
    // A fixed preview (demo scenes): nothing is read.
    std::optional<SavesCenter::RestorePreview> preview{};
    // Puts the chosen folders back; the section shows how it ends.
    std::function<void(const SavesCenter::Backup&, const std::set<std::string>& keys)> restore{};
    std::function<void()> dismiss{};
    bool demo = false;
  };

  explicit SaveRestoreSheet(Inputs inputs, QWidget* parent = nullptr);

  static std::string title(const SavesCenter::Backup& backup);
  const std::optional<SavesCenter::RestorePreview>& preview() const { return preview_; }
  std::set<std::string> chosen() const;
  void setIncluded(const std::string& key, bool include);
  bool canRestore() const;
  void confirm() override;
  void cancel() override;
  KitButton* confirmButton() const { return confirm_; }

 private:
  void show(SavesCenter::RestorePreview preview);
  void build();

  Inputs in_;
  std::optional<SavesCenter::RestorePreview> preview_;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  KitButton* confirm_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrel
