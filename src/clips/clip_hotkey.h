// The Save Clip shortcut as a value: a key code of the keyboard table the preferences store
// and the modifier bits, the rule of which combinations are allowed, and the texts that show
// it. Registering it with the desktop sits behind ClipHotkeyRegistering.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ombrel {

struct ClipHotkey {
  static constexpr std::uint32_t control = 0x1000;
  static constexpr std::uint32_t option = 0x800;
  static constexpr std::uint32_t shift = 0x200;
  static constexpr std::uint32_t command = 0x100;
  static constexpr std::uint32_t allowedModifiers = 0x1B00;

  enum class Problem { notAKey, needsTwoModifiers, reservedBySystem };

  std::uint32_t keyCode = 1;
  std::uint32_t modifiers = control | option;

  ClipHotkey() = default;
  ClipHotkey(std::uint32_t key, std::uint32_t held)
      : keyCode(key), modifiers(held & allowedModifiers) {}
  // Ctrl+Alt+S.
  static ClipHotkey defaultHotkey() { return {}; }
  // From the two stored integers: none unless the key is 0 to 127 and the modifiers fit in
  // 32 bits.
  static std::optional<ClipHotkey> fromStored(std::int64_t key, std::int64_t modifiers);

  bool hasControl() const { return (modifiers & control) != 0; }
  bool hasOption() const { return (modifiers & option) != 0; }
  bool hasShift() const { return (modifiers & shift) != 0; }
  bool hasCommand() const { return (modifiers & command) != 0; }

  // Ctrl+Alt+S.
  std::string symbols() const;
  // Control-Alt-S.
  std::string spokenName() const;
  // The one lower-case letter or digit a menu shows, or none.
  std::optional<char> keyEquivalent() const;
  std::optional<Problem> problem() const;
  bool isValid() const { return !problem(); }
  // What Linux keeps the shortcut for, as a sentence naming it: the X server's console
  // switches and screen modes, the end of the X session, the desktops' log-out dialog.
  std::optional<std::string> reservedFor() const;
  // The sentence that refuses this shortcut: its problem's, naming what keeps a reserved one.
  std::string refusal() const;
  // The sentence when the X server refused the grab: another program holds the shortcut.
  std::string takenText() const;

  // The key's short name, or "#" and the code.
  static std::string keyName(std::uint32_t keyCode);
  // None for a code without a short name.
  static std::optional<std::string> shortName(std::uint32_t keyCode);
  static std::string message(Problem problem);

  bool operator==(const ClipHotkey&) const = default;
};

// At most one shortcut registered at a time; registering replaces the previous one.
class ClipHotkeyRegistering {
 public:
  virtual ~ClipHotkeyRegistering() = default;
  virtual bool registerHotkey(const ClipHotkey& hotkey, std::function<void()> action) = 0;
  virtual void unregister() = 0;
  // After a refused registration: whether no display could be reached, rather than another
  // program holding the shortcut.
  virtual bool displayMissing() const { return false; }
};

// For demo scenes: every registration succeeds and nothing reaches the desktop.
class NoClipHotkey final : public ClipHotkeyRegistering {
 public:
  bool registerHotkey(const ClipHotkey&, std::function<void()>) override { return true; }
  void unregister() override {}
};

}  // namespace ombrel
