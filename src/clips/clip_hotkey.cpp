/*
 * Turns a key code plus modifier bits into a checked shortcut and into the texts shown or spoken
 * for it. A single table of key names feeds the printed and spoken forms and also decides which
 * keys are allowed, so a code without a name there is refused. The checks look only at the key and
 * its modifiers: first whether the key is usable, then whether the combination is reserved, then
 * whether enough modifiers are held. Whether another program holds the shortcut is known only once
 * the X server answers, and that case has its own text.
 */
#include "clips/clip_hotkey.h"

#include <array>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "core/localizer.h"

namespace ombrel {

namespace {

// Built on the first call and kept for the life of the process, so the translated names stay as
// localized gave them at that moment. Adding a code here also makes problem() accept it as a key,
// unless another check there refuses it.
const std::map<std::uint32_t, std::string>& shortNames() {
  static const auto table = [] {
    std::map<std::uint32_t, std::string> names;
    const std::pair<std::uint32_t, const char*> fixed[] = {
        {0, "A"},        {11, "B"},      {8, "C"},      {2, "D"},         {14, "E"},
        {3, "F"},        {5, "G"},       {4, "H"},      {34, "I"},        {38, "J"},
        {40, "K"},       {37, "L"},      {46, "M"},     {45, "N"},        {31, "O"},
        {35, "P"},       {12, "Q"},      {15, "R"},     {1, "S"},         {17, "T"},
        {32, "U"},       {9, "V"},       {13, "W"},     {7, "X"},         {16, "Y"},
        {6, "Z"},        {29, "0"},      {18, "1"},     {19, "2"},        {20, "3"},
        {21, "4"},       {23, "5"},      {22, "6"},     {26, "7"},        {28, "8"},
        {25, "9"},       {27, "-"},      {24, "="},     {33, "["},        {30, "]"},
        {41, ";"},       {39, "'"},      {43, ","},     {47, "."},        {44, "/"},
        {42, "\\"},      {50, "`"},      {36, "Enter"}, {48, "Tab"},      {51, "Backspace"},
        {117, "Delete"}, {115, "Home"},  {119, "End"},  {116, "Page Up"}, {121, "Page Down"},
        {123, "Left"},   {124, "Right"}, {126, "Up"},   {125, "Down"}};
    for (const auto& [code, name] : fixed) names[code] = name;
    names[49] = localized("Space", "The space bar in a shortcut, as in Alt+Space");
    const std::pair<std::uint32_t, const char*> keypad[] = {
        {82, "0"}, {83, "1"}, {84, "2"}, {85, "3"}, {86, "4"}, {87, "5"}, {88, "6"}, {89, "7"},
        {91, "8"}, {92, "9"}, {69, "+"}, {78, "-"}, {67, "*"}, {75, "/"}, {65, "."}, {76, "Enter"}};
    // The prefix keeps number-pad keys apart from the main row: code 29 is "0", while code 82 is
    // "Keypad 0" in the untranslated text.
    for (const auto& [code, character] : keypad) {
      names[code] = localized(
          "Keypad %@", "A number-pad key in a shortcut, as in Ctrl+Alt+Keypad 1", {character});
    }
    // Position gives the number, so the order matters: index 0 holds 122 and becomes F1, index 2
    // holds 99 and becomes F3, index 19 holds 90 and becomes F20.
    const std::array<std::uint32_t, 20> functionKeys{122, 120, 99,  118, 96,  97,  98,
                                                     100, 101, 109, 103, 111, 105, 107,
                                                     113, 106, 64,  79,  80,  90};
    for (std::size_t i = 0; i < functionKeys.size(); ++i) {
      names[functionKeys[i]] = "F" + std::to_string(i + 1);
    }
    return names;
  }();
  return table;
}

// Covers only the keys whose spoken word is set apart from the printed one, such as 36, printed
// "Enter" and spoken "Return". For other codes the empty answer makes spokenName fall back to
// keyName.
std::optional<std::string> spokenKey(std::uint32_t code) {
  switch (code) {
    case 36: return localized("Return", "A key's spoken name");
    case 48: return localized("Tab", "A key's spoken name");
    case 51: return localized("Delete", "A key's spoken name");
    case 117: return localized("Forward Delete", "A key's spoken name");
    case 115: return localized("Home", "A key's spoken name");
    case 119: return localized("End", "A key's spoken name");
    case 116: return localized("Page Up", "A key's spoken name");
    case 121: return localized("Page Down", "A key's spoken name");
    case 123: return localized("Left Arrow", "A key's spoken name");
    case 124: return localized("Right Arrow", "A key's spoken name");
    case 126: return localized("Up Arrow", "A key's spoken name");
    case 125: return localized("Down Arrow", "A key's spoken name");
    default: return std::nullopt;
  }
}

// None of these codes has an entry in shortNames. Listing them keeps them refused even if the
// table later gains names for them.
constexpr std::array<std::uint32_t, 10> modifierKeys{55, 54, 56, 60, 58, 61, 59, 62, 57, 63};
constexpr std::uint32_t escapeKey = 53;
// F1 to F12, which with Ctrl+Alt switch to the consoles.
constexpr std::array<std::uint32_t, 12> consoleKeys{122, 120, 99, 118, 96, 97,
                                                    98,  100, 101, 109, 103, 111};
constexpr std::uint32_t backspaceKey = 51;
constexpr std::uint32_t deleteKey = 117;
constexpr std::uint32_t keypadPlus = 69;
constexpr std::uint32_t keypadMinus = 78;

}  // namespace

// The range is checked before narrowing, since a stored key of 4294967296 would otherwise wrap to
// 0 and turn into "A". Passing here doesn't make a shortcut usable: key 53 is accepted, and
// problem() then refuses it.
std::optional<ClipHotkey> ClipHotkey::fromStored(std::int64_t key, std::int64_t modifiers) {
  if (modifiers < 0 || modifiers > 0xFFFFFFFFLL || key < 0 || key > 127) return std::nullopt;
  return ClipHotkey(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(modifiers));
}

std::optional<std::string> ClipHotkey::shortName(std::uint32_t keyCode) {
  const auto& names = shortNames();
  const auto found = names.find(keyCode);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

// Gives some text for every code: one missing from the table, such as 53, shows as "#53".
std::string ClipHotkey::keyName(std::uint32_t keyCode) {
  return shortName(keyCode).value_or("#" + std::to_string(keyCode));
}

std::string ClipHotkey::symbols() const {
  // The names Linux keyboards print: the option bit is grabbed as Alt, the command bit as
  // Super.
  std::string text;
  if (hasControl()) text += "Ctrl+";
  if (hasOption()) text += "Alt+";
  if (hasShift()) text += "Shift+";
  if (hasCommand()) text += "Super+";
  return text + keyName(keyCode);
}

// Joins the words with hyphens, with none in front of the first: control and option with key 36
// give "Control-Alt-Return" when untranslated.
std::string ClipHotkey::spokenName() const {
  std::string text;
  const auto add = [&](const std::string& word) {
    if (!text.empty()) text += "-";
    text += word;
  };
  if (hasControl()) add(localized("Control", "A modifier key's spoken name"));
  if (hasOption()) add(localized("Alt", "A modifier key's spoken name"));
  if (hasShift()) add(localized("Shift", "A modifier key's spoken name"));
  if (hasCommand()) add(localized("Super", "A modifier key's spoken name"));
  add(spokenKey(keyCode).value_or(keyName(keyCode)));
  return text;
}

// Answers only for keys whose printed name is a single letter or digit, in lower case: code 0
// gives 'a', code 18 gives '1'. "F1" fails on length and "-" fails the alphanumeric test.
std::optional<char> ClipHotkey::keyEquivalent() const {
  const auto name = shortName(keyCode);
  if (!name || name->size() != 1) return std::nullopt;
  // The cast is needed because isalnum and tolower are undefined for negative char values, which a
  // byte of a non-ASCII name could be.
  const auto c = static_cast<unsigned char>((*name)[0]);
  if (!std::isalnum(c)) return std::nullopt;
  return static_cast<char>(std::tolower(c));
}

std::optional<ClipHotkey::Problem> ClipHotkey::problem() const {
  for (const std::uint32_t key : modifierKeys) {
    if (keyCode == key) return Problem::notAKey;
  }
  if (keyCode == escapeKey || !shortName(keyCode)) return Problem::notAKey;
  // Must come before the modifier count: reserved combinations hold both Ctrl and Alt, so they
  // would pass it.
  if (reservedFor()) return Problem::reservedBySystem;
  // What the desktop's window manager or another program holds shows when the X server
  // refuses the grab (takenText).
  const int held = int(hasControl()) + int(hasOption()) + int(hasCommand());
  // Shift is left out of the count but is enough beside Super. Ctrl+Alt counts 2 and passes,
  // Super+Shift counts 1 and passes by the second test, and Ctrl+Shift counts 1 and is refused.
  if (held >= 2 || (hasCommand() && hasShift())) return std::nullopt;
  return Problem::needsTwoModifiers;
}

std::string ClipHotkey::message(Problem problem) {
  switch (problem) {
    case Problem::notAKey:
      return localized("Press a key while holding two of Ctrl, Alt and Super.",
                       "A refused Save Clip shortcut");
    case Problem::needsTwoModifiers:
      return localized("Hold two of Ctrl, Alt and Super, so the game keeps its own keys.",
                       "A refused Save Clip shortcut");
    case Problem::reservedBySystem:
      return localized("Linux keeps that shortcut for itself.", "A refused Save Clip shortcut");
  }
  return {};
}

// Extra modifiers don't lift the reservation: Ctrl+Alt+Shift+F1 is refused just as Ctrl+Alt+F1 is.
// An empty answer means not reserved, which problem() relies on.
std::optional<std::string> ClipHotkey::reservedFor() const {
  // The X server acts on these before any program sees them, whatever else is held.
  if (!hasControl() || !hasOption()) return std::nullopt;
  const std::vector<std::string> shown{symbols()};
  for (const std::uint32_t key : consoleKeys) {
    if (keyCode == key)
      return localized("%@ switches to another console, so Linux keeps it for that.",
                       "A refused Save Clip shortcut", shown);
  }
  if (keyCode == backspaceKey)
    return localized("%@ can end the whole X session, so Linux keeps it for that.",
                     "A refused Save Clip shortcut", shown);
  if (keyCode == deleteKey)
    return localized("%@ opens the desktop’s log-out dialog, so Linux keeps it for that.",
                     "A refused Save Clip shortcut", shown);
  // Only the number-pad codes match, so Ctrl+Alt with the main row's "-" (27) stays allowed.
  if (keyCode == keypadPlus || keyCode == keypadMinus)
    return localized("%@ changes the X server’s screen mode, so Linux keeps it for that.",
                     "A refused Save Clip shortcut", shown);
  return std::nullopt;
}

// An empty string means the shortcut is acceptable. The reserved check runs first so the user
// reads the specific reason, not the general sentence message() has for reservedBySystem.
std::string ClipHotkey::refusal() const {
  if (auto reserved = reservedFor()) return *reserved;
  if (auto found = problem()) return message(*found);
  return {};
}

std::string ClipHotkey::takenText() const {
  return localized("Another program already uses %@. Choose another shortcut.",
                   "The X server refused the Save Clip shortcut", {symbols()});
}

}  // namespace ombrel
