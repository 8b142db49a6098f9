// The help topic ids the code opens by name. Their texts live in the shipped help catalogue
// (resources/help/help.json); a test holds every id here to a topic there.
#pragma once

#include <array>
#include <string_view>

namespace ombrel::HelpTopics {

inline constexpr std::string_view readyToPlay = "ready-to-play";
inline constexpr std::string_view stillClosing = "still-closing";
inline constexpr std::string_view shadersAfterPlay = "shaders-after-play";
inline constexpr std::string_view voiceChat = "voice-chat";
inline constexpr std::string_view fasterClicks = "faster-clicks";
inline constexpr std::string_view networkProxy = "network-proxy";
inline constexpr std::string_view loggingPresets = "logging-presets";
inline constexpr std::string_view battlenetChina = "battlenet-china";
inline constexpr std::string_view epicGamesStore = "epic-games-store";
inline constexpr std::string_view gogGalaxy = "gog-galaxy";
inline constexpr std::string_view eaApp = "ea-app";
inline constexpr std::string_view amazonGames = "amazon-games";
inline constexpr std::string_view streamYourGame = "stream-your-game";

inline constexpr std::array all{
    readyToPlay,  stillClosing,   shadersAfterPlay, voiceChat,      fasterClicks,
    networkProxy, loggingPresets, battlenetChina,   epicGamesStore, gogGalaxy,
    eaApp,        amazonGames,    streamYourGame};

}  // namespace ombrel::HelpTopics
