// Asking the player for a file or folder: the app opens its non-blocking dialog and answers
// later on the main thread; until then every question is answered "cancelled".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class FilePicker {
 public:
  struct Request {
    // openItem takes a file or a folder.
    enum class Kind { openFile, openFolder, openItem, save };
    Kind kind = Kind::openFile;
    // Where the dialog starts; empty for the dialog's own choice.
    std::filesystem::path startFolder;
    std::string message;
    // The confirm button's text; the dialog's own when empty.
    std::string confirmText{};
    // The proposed file name of a save.
    std::optional<std::string> name;
    // An open offers only files with these extensions ("exe"), in any letter case; any file
    // when empty.
    std::vector<std::string> extensions{};
    bool operator==(const Request&) const = default;
  };
  // Hears the chosen item, or none when the player cancelled.
  using Answer = std::function<void(std::optional<std::filesystem::path>)>;

  virtual ~FilePicker() = default;
  // Returns at once; `answer` runs on the main thread once the player chose or cancelled.
  virtual void choose(const Request& request, Answer answer) = 0;
};

// Until the app's dialog is set in: every question ends as cancelled.
class FilePickerStandIn final : public FilePicker {
 public:
  void choose(const Request&, Answer answer) override { answer(std::nullopt); }
};

}  // namespace ombrel
