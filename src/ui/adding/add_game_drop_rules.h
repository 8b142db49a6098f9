// What a file dragged onto the library window would add, and the drag's state: which overlay
// shows, and the few seconds an unusable drop keeps its explanation up. Plain C++, on the main
// thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/main_queue.h"

namespace ombrel {

enum class AddGameDropHover { unknown, installer, folder, unsupported };

namespace AddGameDrop {
// ".exe" and ".msi" in any letter case are installers, even for a folder; an ".app" bundle is
// never a game; another folder is a game folder; anything else can't be added.
AddGameDropHover classify(const std::filesystem::path& url);
// The overlay's sentence for what can be added.
std::string unsupportedText();
// How long the sentence stays after an unusable drop.
inline constexpr std::chrono::seconds flashTime{3};
}  // namespace AddGameDrop

class AddGameDragState {
 public:
  explicit AddGameDragState(MainQueue& main) : main_(main) {}
  ~AddGameDragState() { clearing_.request_stop(); }
  AddGameDragState(const AddGameDragState&) = delete;
  AddGameDragState& operator=(const AddGameDragState&) = delete;

  const std::optional<AddGameDropHover>& hover() const { return hover_; }
  // Called after every change of the hover.
  std::function<void()> changed;

  // A drag came in: the first local file it carries, when it carries one.
  void entered(const std::optional<std::filesystem::path>& url);
  void exited();
  // Shows the sentence for flashTime, on the queue's continuous clock; a new drag or another
  // unusable drop starts over.
  void flashUnsupported();

 private:
  void set(std::optional<AddGameDropHover> hover);

  MainQueue& main_;
  std::optional<AddGameDropHover> hover_;
  std::stop_source clearing_;
  // Tells a clearing job whether the state still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrel
