// The app's file picker: Qt's file dialog, opened window-modal with open() so the loop keeps
// running, and answered from its finished signal on the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/diagnostics_export.h"
#include "model/ports/file_picker.h"

class QWidget;

namespace ombrel {

class AppModel;

class QtFilePicker final : public FilePicker {
 public:
  // `parent` names the window the dialog belongs to; none leaves it on its own.
  explicit QtFilePicker(std::function<QWidget*()> parent = {}) : parent_(std::move(parent)) {}

  void choose(const Request& request, Answer answer) override;
  // The save panel of the diagnostics export: its title, file name and one file type, and
  // below the folder view its message and what the archive holds. A name typed without the
  // file type gets it.
  void save(const Diagnostics::SaveRequest& request, Answer answer);

 private:
  std::function<QWidget*()> parent_;
};

// The list of what the archive holds, `width` wide and as tall as it needs: "Included", then
// one wrapping line per entry, the closing sentence about masking set apart and dimmed.
QWidget* diagnosticsAccessory(const std::vector<std::string>& entries, int width,
                              QWidget* parent = nullptr);

// Sets the picker, with the active window as the dialogs' window, into a live model: for
// its questions and for the diagnostics export's save panel.
void useQtFilePicker(AppModel& model);

}  // namespace ombrel
