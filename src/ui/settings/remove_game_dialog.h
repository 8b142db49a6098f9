// How a game leaves the library, worked out from its store, origin, program and library entry,
// with the words of each way; and the dialog that asks before the removal and carries it out
// through the model. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/library_entry.h"
#include "core/store.h"
#include "ui/kit/menu_actions.h"

class QCheckBox;
class QVBoxLayout;

namespace ombrel {

class AppModel;
class PrimaryButton;
class TextBlock;

namespace RemoveGame {

using Kind = RemovalQuestion::Kind;

// Where the game's files are, as far as its library entry tells.
struct Place {
  std::optional<BottleID> bottle;
  // The install folder is a path outside the bottles.
  bool external = false;
  static Place of(const std::optional<LibraryEntry>& entry);
  bool operator==(const Place&) const = default;
};

// From the known facts. Paths are compared component by component after lexical
// normalisation, so "..", doubled separators and a longer sibling name never pass for a folder.
Kind kind(const std::optional<Store>& store, const std::string& program,
          const std::optional<Origin>& origin, const Place& place, bool notInstalled);
// The game's store found it not installed.
bool isNotInstalledInStore(const GameItem& game);
// The game's entry in the library file, aliases followed.
std::optional<LibraryEntry> storedEntry(const std::string& gameID);
// From what the model holds of the game.
Kind kind(const std::string& gameID, AppModel& model);

std::string heading(const Kind& kind);
std::string summary(const Kind& kind);
std::string actionTitle(const Kind& kind);

}  // namespace RemoveGame

// The question before a removal. Confirming a store game opens its store; any other kind
// runs the model's removal, with the folder going to the Trash always for a game the app
// installed and, for one it points to, when the player ticks the box the plan offers.
class RemoveGameDialog : public QWidget {
 public:
  static constexpr int width = 440;

  struct Calls {
    // Opens the game's store to uninstall it there.
    std::function<void()> uninstallInStore;
    // Runs the removal; `done` hears the error, or none.
    std::function<void(bool trashFolder, bool notInstalled,
                       std::function<void(std::exception_ptr)> done)>
        remove;
    // Closes the dialog.
    std::function<void()> dismiss;
    // After a finished removal or the store was asked.
    std::function<void()> finished;
    // Offered for a game the library points to.
    bool offersTrash = false;
    // Looks at the disk before a removal that may trash the game's folder, away from the main
    // thread, and answers on it whether the folder is offered and whether nothing is where it
    // would go to the Trash from; what it found is what `remove`
    // may trash. The dialog shows at once and takes no confirm until it answered. Empty:
    // `offersTrash` as given.
    std::function<void(std::function<void(bool offersTrash, bool folderAbsent)> answer)> look;
    // The saves are backed up first.
    bool backsUpSaves = false;
    bool demo = false;
  };

  RemoveGameDialog(std::string title, RemoveGame::Kind kind, Calls calls,
                   QWidget* parent = nullptr);

  // The live calls for a game of the model.
  static Calls liveCalls(const std::string& gameID, const std::shared_ptr<AppModel>& model);

  void confirm();
  void cancel();
  bool working() const { return working_; }
  // The look at the disk has not answered yet.
  bool looking() const { return looking_; }
  const std::optional<std::string>& problem() const { return problem_; }
  QCheckBox* trashBox() const { return trash_; }
  PrimaryButton* confirmButton() const { return confirm_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showProblem();
  void looked(bool offersTrash, bool folderAbsent);
  void addTrashBox();

  RemoveGame::Kind kind_;
  Calls calls_;
  bool working_ = false;
  bool looking_ = false;
  QVBoxLayout* column_ = nullptr;
  TextBlock* lookingText_ = nullptr;
  TextBlock* message_ = nullptr;
  std::optional<std::string> problem_;
  QCheckBox* trash_ = nullptr;
  TextBlock* problemText_ = nullptr;
  PrimaryButton* confirm_ = nullptr;
};

}  // namespace ombrel
