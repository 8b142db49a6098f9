/*
 * Turns a stored shortcut into a key combination, grabs it, and carries each press to the main
 * queue. The action runs there only if the shared serial still has the value it had at
 * registration.
 */
#include "clips/desktop_clip_hotkey.h"

#include "platform/key_positions.h"

namespace ombrel {

DesktopClipHotkey::DesktopClipHotkey(std::shared_ptr<GlobalHotkey> keys,
                                     std::shared_ptr<MainQueue> main)
    : keys_(std::move(keys)), main_(std::move(main)),
      serial_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

std::optional<GlobalHotkey::Combination> DesktopClipHotkey::combination(const ClipHotkey& hotkey) {
  const auto keysym = KeyPositions::keysym(hotkey.keyCode);
  if (!keysym) return std::nullopt;
  return GlobalHotkey::Combination{*keysym, hotkey.hasControl(), hotkey.hasOption(),
                                   hotkey.hasShift(), hotkey.hasCommand()};
}

bool DesktopClipHotkey::registerHotkey(const ClipHotkey& hotkey, std::function<void()> action) {
  const std::uint64_t serial = ++*serial_;
  const auto keys = combination(hotkey);
  if (!keys_) return false;
  // A key without a keysym fails, but the earlier grab is released first, so the old shortcut
  // doesn't stay taken.
  if (!keys) {
    keys_->release();
    return false;
  }
  // The callback captures shared copies instead of this, so a queued press may outlive the object.
  // With serial 3 registered, an unregister makes it 4 and that press does nothing.
  auto main = main_;
  auto current = serial_;
  return keys_->grab(*keys, [main, current, serial, action] {
    if (!main || !action) return;
    main->post([current, serial, action] {
      if (current->load() == serial) action();
    });
  });
}

void DesktopClipHotkey::unregister() {
  ++*serial_;
  if (keys_) keys_->release();
}

}  // namespace ombrel
