// The root of the debug scenes: instead of drawing the interface it prints the view state
// the interface would draw, as monospaced text, with where that state came from. Tests read
// the same lines to assert what a scene holds.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/view/view_state.h"

class QEvent;
class QLabel;

namespace ombrel {

class AppModel;

class ViewStateDump final : public QWidget {
 public:
  struct Source {
    ViewState state;
    // "demo scene", "ViewState.live(model)" or "model.view".
    std::string label;
  };

  // Follows the model's published state and the environment's demo overrides.
  explicit ViewStateDump(std::shared_ptr<AppModel> model, QWidget* parent = nullptr);

  // A demo model's state; the live model's published one, or one built on the spot while
  // it has published nothing yet.
  static Source source(AppModel& model);
  // The label, then " · contrast" and " · reduce motion" for overrides present and true.
  static std::string header(const std::string& label, std::optional<bool> highContrast,
                            std::optional<bool> reduceMotion);
  // The dump's lines, naming this run's data root.
  static std::vector<std::string> lines(const ViewState& state, const std::string& header);
  static std::vector<std::string> lines(const ViewState& state, const std::string& header,
                                        const std::filesystem::path& dataRoot);
  // The debug-logging plan as the views word it.
  static std::string loggingNote(const DebugLoggingPlan& plan);

  // The text shown now: the lines joined with line feeds.
  QString text() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();

  std::shared_ptr<AppModel> model_;
  QLabel* text_ = nullptr;
};

}  // namespace ombrel
