// The facts a saved tuning session tells (the game, its settings, the machine) and the
// documents that carry them: settings.json and session.json, written pretty with sorted keys
// and redacted, as manifest.json is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/date.h"
#include "base/redaction.h"
#include "compat/game_page_sources.h"
#include "core/game.h"
#include "core/preferences.h"
#include "graphics/shader_cache.h"
#include "model/tuning_sessions.h"
#include "play/tuning_logs.h"

namespace ombrel::TuningSession {

struct GameFacts {
  std::string id;
  std::string title;
  std::optional<std::string> store;
  std::optional<std::string> catalogID;
  std::optional<std::string> support;
  std::vector<std::string> exes;
  bool operator==(const GameFacts&) const = default;

  static GameFacts of(const Game& game);
};

struct SettingsFacts {
  std::vector<std::string> reportLines;
  std::map<std::string, std::string> options;
  std::map<std::string, std::string> dxmt;
  std::vector<std::string> environmentNames;
  std::vector<std::string> profileEnvironmentNames;
  std::optional<std::string> engineSection;
  bool usesCanvas = false;
  std::optional<std::string> shaderCacheSize;
  std::optional<std::int64_t> shaderCacheBudgetMB;
  std::optional<std::string> fullscreen;
  bool performanceSwitches = true;
  bool operator==(const SettingsFacts&) const = default;

  // The preferences' three values stay absent without preferences.
  static SettingsFacts of(const Game& game, std::vector<std::string> reportLines,
                          const std::optional<Preferences>& preferences);
};

struct Display {
  bool main = false;
  std::int64_t pointsWidth = 0;
  std::int64_t pointsHeight = 0;
  std::int64_t pixelsWidth = 0;
  std::int64_t pixelsHeight = 0;
  double refreshHz = 0;
  bool operator==(const Display&) const = default;
};

struct MachineFacts {
  std::string appVersion = "dev";
  std::string appBuild;
  std::string engine;
  std::vector<std::string> engineFeatures;
  std::string model;
  std::string chip;
  std::int64_t memoryGB = 0;
  std::string macOS;
  std::int64_t cores = 0;
  std::vector<Display> displays;
  bool onBattery = false;
  // None where no power-profiles daemon told the profile.
  std::optional<bool> lowPowerMode;
  // How hot the machine ran; none where no thermal zone reports a temperature.
  std::optional<std::string> thermal;
  bool operator==(const MachineFacts&) const = default;
};

// Physical memory in whole GiB, halves going up.
std::int64_t wholeGigabytes(std::uint64_t bytes);
// The text without a leading "Version ".
std::string withoutVersionWord(std::string text);

// What a saved folder is made from.
struct FolderInputs {
  GameFacts game;
  Date started;
  Date ended;
  SettingsFacts settings;
  MachineFacts machine;
  std::optional<OwnPipelineCache::Summary> cacheAtStart;
  std::optional<OwnPipelineCache::Summary> cacheAtEnd;
  std::optional<std::filesystem::path> raw;
  std::optional<std::filesystem::path> capture;
  std::filesystem::path frameSummaries;
  std::optional<std::filesystem::path> clientLog;
  std::optional<PerformanceCapture::Recording> logMark;
  std::optional<std::filesystem::path> dxmtConfig;
  Redaction redaction;
  std::filesystem::path root;
  // The zone's offset from UTC, in seconds, at a point in time; local time when unset.
  std::function<std::int64_t(const Date&)> utcOffset;
  int keep = TuningSession::keep;
};

// The game's section of the engine's graphics configuration, the entries that may reach the
// engine only.
std::map<std::string, std::string> dxmtSection(const std::optional<std::filesystem::path>& file,
                                               const std::vector<std::string>& exes);
nlohmann::json settingsDocument(const SettingsFacts& facts,
                                const std::map<std::string, std::string>& dxmtSection);
nlohmann::json pipelineCacheValue(const std::optional<OwnPipelineCache::Summary>& summary);
nlohmann::json sessionDocument(const FolderInputs& inputs,
                               const std::optional<FrameSummary>& frameSummary,
                               std::int64_t engineLogLines, const EngineLogs& logs);
// Pretty, keys sorted, "/" plain, scrubbed, one final newline; none when it can't encode.
std::optional<std::string> documentData(const nlohmann::json& document,
                                        const Redaction& redaction);

}  // namespace ombrel::TuningSession
