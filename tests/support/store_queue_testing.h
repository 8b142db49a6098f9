// Helpers for tests of the store queue, Steam's launch settings and store quitting: timers
// fired by hand, and a Steam account's files laid out in a bottle as Steam lays them out.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace ombrel::testing {

// Timers the test fires by hand, so waits never depend on the wall clock.
struct HandTimers {
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;

  std::function<void(std::chrono::milliseconds, std::function<void()>)> timer() {
    return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      pending.emplace_back(delay, std::move(fire));
    };
  }
  // Fires the timers set so far, not those their firing sets; false when none was set.
  bool fireAll() {
    auto due = std::move(pending);
    pending.clear();
    for (auto& [delay, fire] : due) fire();
    return !due.empty();
  }
};

// Steam's folder in a bottle prefix, with one account whose localconfig.vdf lists apps.
struct SteamAccountFiles {
  std::filesystem::path prefix;

  std::filesystem::path steam() const { return prefix / "drive_c/Program Files (x86)/Steam"; }
  std::filesystem::path localConfig() const {
    return steam() / "userdata/22202/config/localconfig.vdf";
  }

  // 76561197960287930 is account 22202.
  void writeAccount() const {
    writeFile(steam() / "config/loginusers.vdf",
              "\"users\"\n{\n\"76561197960287930\"\n{\n\"AccountName\" \"a\"\n"
              "\"MostRecent\" \"1\"\n\"Timestamp\" \"1\"\n}\n}\n");
  }

  // The app's entry with launch options, or without any when `options` is empty.
  static std::string app(std::int64_t appID, const std::string& options) {
    std::string entry = "\t\t\t\t\t\"" + std::to_string(appID) +
                        "\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n";
    if (!options.empty()) entry += "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"" + options + "\"\n";
    return entry + "\t\t\t\t\t}\n";
  }

  void writeApps(const std::string& apps) const {
    writeFile(localConfig(),
              "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n"
              "\t\t\t\"Steam\"\n\t\t\t{\n\t\t\t\t\"apps\"\n\t\t\t\t{\n" +
                  apps + "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n");
  }
};

}  // namespace ombrel::testing
