// The system's open panel as the model asks for it: one file or folder, answered later on
// the main thread so the event loop keeps running while the panel shows.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ombrel {

class FilePicker {
 public:
  struct Request {
    std::string message;
    bool files = true;
    bool folders = false;
  };
  virtual ~FilePicker() = default;
  // `chosen` hears the item, or none when the panel was cancelled.
  virtual void open(const Request& request,
                    std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
};

// Until the app gives its panel: every panel is cancelled.
class FilePickerStandIn final : public FilePicker {
 public:
  void open(const Request&, std::function<void(std::optional<std::filesystem::path>)> chosen)
      override {
    chosen(std::nullopt);
  }
};

}  // namespace ombrel
