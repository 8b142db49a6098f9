// What a shareable run card shows, as finished, cleaned texts and whole numbers: the game, the
// day, the average and 1% low, the drawn size, this computer, its system, the engine and the
// changed settings. Every text is scrubbed before it is kept: nothing that names the player
// (login and full name, home folder, computer name), no path, e-mail-like text or Windows
// program name reaches the picture. Also the card's file name, its spoken description and the
// removal of text and time chunks from its PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "compat/game_page_facts.h"
#include "core/mac_check.h"
#include "platform/host_names.h"

namespace ombrel {

struct RunCardContent {
  std::string game;
  std::string date;
  std::optional<std::int64_t> average;
  std::optional<std::int64_t> low;
  std::optional<std::string> resolution;
  std::optional<std::string> macModel;
  std::string chip;
  std::string macOS;
  std::optional<std::string> engine;
  std::optional<std::vector<std::string>> settings;
  bool operator==(const RunCardContent&) const = default;

  // game|date|average|low, -1 for an absent number: the sheet item a content is.
  std::string id() const;
  // The model and the chip line, joined with ", ".
  std::string macText() const;
  std::optional<std::string> settingsText() const;

  struct Numbers {
    std::string game;
    bool userGame = false;
    Date date;
    std::optional<double> average;
    std::optional<double> low;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    MacCheck mac;
    std::optional<std::string> macModel;
    std::optional<std::string> engine;
    std::optional<std::vector<std::string>> settings;
    // Empty: the process's own.
    std::string timeZone;
  };
  // None unless the average is finite and above 0.
  static std::optional<RunCardContent> make(const Numbers& numbers,
                                            const std::vector<std::string>& words);
  static std::optional<RunCardContent> make(const Numbers& numbers);
  // A run with a measured frame rate; the fallback engine when the run recorded none.
  static std::optional<RunCardContent> fromRun(const LastRun& run, const std::string& game,
                                               bool userGame, const MacCheck& mac,
                                               const std::optional<std::string>& engine,
                                               const std::optional<std::vector<std::string>>& settings);

  // The words that name the player, worked out once for the process.
  static const std::vector<std::string>& privateWords();
  static std::vector<std::string> privateWords(const HostNames& names);
  static bool containsPrivateWord(const std::string& text, const std::vector<std::string>& words);
  static bool looksLikePath(const std::string& text);
  static std::string cleanTitle(const std::string& title, const std::vector<std::string>& words,
                                bool userGame);
  static std::optional<std::string> cleanLine(const std::string& line,
                                              const std::vector<std::string>& words);
  static std::vector<std::string> cleanSettings(const std::vector<std::string>& lines,
                                                const std::vector<std::string>& words);
};

namespace RunCardCopy {
// "Run card for Hades, 7 Mar 2026, 62 FPS on average, …".
std::string accessibilityText(const RunCardContent& content);
// The game with unsafe characters as spaces, " on ", the product and ".png".
std::string fileName(const RunCardContent& content);
std::string privacyNote();
std::string shareHelp();
std::string title();
}  // namespace RunCardCopy

namespace RunCardImage {
inline constexpr int width = 640;
inline constexpr int height = 360;
inline constexpr int scale = 2;
// The PNG without its text, EXIF and time chunks; malformed data comes back unchanged.
std::string stripMetadata(const std::string& png);
// Writes the PNG for sharing into a folder of this user's own, made afresh with mkdtemp under
// `base` (the runtime folder, else the temporary folder, when empty); the folder the previous
// call made goes first, so one card's file is there at a time. None when it can't be written,
// which is logged.
std::optional<std::filesystem::path> temporaryFile(const std::string& png,
                                                   const RunCardContent& content,
                                                   const std::filesystem::path& base = {});
}  // namespace RunCardImage

}  // namespace ombrel
