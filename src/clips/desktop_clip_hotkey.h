// The Save Clip shortcut on the desktop: the stored key and modifiers grabbed as a global
// key combination (Control, Alt, Shift and Super for Control, Option, Shift and Command);
// each press runs the action on the main thread.
#pragma once

#include <functional>
#include <memory>

#include "base/main_queue.h"
#include "clips/clip_hotkey.h"
#include "platform/global_hotkey.h"

namespace ombrel {

class DesktopClipHotkey final : public ClipHotkeyRegistering {
 public:
  DesktopClipHotkey(std::shared_ptr<GlobalHotkey> keys, std::shared_ptr<MainQueue> main);
  bool registerHotkey(const ClipHotkey& hotkey, std::function<void()> action) override;
  void unregister() override;
  bool displayMissing() const override { return keys_ && keys_->displayMissing(); }
  // The combination a shortcut is grabbed as; none for a key this keyboard table lacks.
  static std::optional<GlobalHotkey::Combination> combination(const ClipHotkey& hotkey);

 private:
  std::shared_ptr<GlobalHotkey> keys_;
  std::shared_ptr<MainQueue> main_;
  // Counted up on every change, so a press queued before it runs nothing.
  std::shared_ptr<std::atomic<std::uint64_t>> serial_;
};

}  // namespace ombrel
