// The saves section of the settings window's Games pane: automatic backups on or off, the
// backups folder, every game with saves or backups and what each backup was made for, and
// backing up or restoring by hand. It reads and drives the saves centre; main thread only.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "model/ports/file_picker.h"
#include "model/ports/saves_center.h"

class QVBoxLayout;

namespace ombrel {

class SavesSection : public QWidget {
 public:
  struct Inputs {
    // Required.
    std::shared_ptr<SavesCenter> saves;
    // Picks the backups folder; none offers no change.
    std::shared_ptr<FilePicker> picker{};
    // Asks before a restore; true goes ahead. A dialog over the section when empty.
    std::function<bool(QWidget* over, const std::string& question, const std::string& detail)>
        confirm{};
    // Opens a folder in the file manager (the app's route); empty: nothing opens.
    std::function<void(const std::filesystem::path&)> openFolder{};
    // A demo shows its fixtures and starts nothing.
    bool demo = false;
    // Shows a sheet over the settings window (none closes it); the section asks inline
    // when empty.
    std::function<void(QWidget*)> present{};
  };

  explicit SavesSection(Inputs inputs, QWidget* parent = nullptr);

  // Looks for saves again and shows what it finds.
  void lookForSaves();
  // Shows this overview (the look's answer, or a demo's fixtures).
  void show(SavesCenter::Overview overview);
  const std::optional<SavesCenter::Overview>& overview() const { return overview_; }
  // The sentence the section shows under its heading: how the last work ended, or the
  // centre's note.
  const std::optional<SavesCenter::Finished>& message() const { return message_; }
  bool busy() const { return busy_; }

  void backUp(const std::optional<GameID>& game);
  void restore(const SavesCenter::Backup& backup);
  // Puts back only the folders with these keys.
  void restoreFolders(const SavesCenter::Backup& backup, const std::set<std::string>& keys);
  // The sheets: backing up one game or all of them, and restoring a backup.
  void askBackUp(const std::optional<GameID>& game);
  void askRestore(const SavesCenter::Backup& backup);
  void setAutomatic(bool on);
  void chooseFolder();
  void openFolder();

  // "Restore Quill’s saves from today at 18:04?" and what happens to the saves there now.
  static std::string restoreQuestion(const SavesCenter::Backup& backup);
  static std::string restoreDetail();

 private:
  void build();
  void finished(SavesCenter::Finished result);

  Inputs in_;
  QVBoxLayout* layout_ = nullptr;
  std::optional<SavesCenter::Overview> overview_;
  std::optional<SavesCenter::Finished> message_;
  // The line that says how the last action went; brought into view when it lands.
  QWidget* messageLine_ = nullptr;
  void showMessage();
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrel
