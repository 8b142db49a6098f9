// A stand-in engine folder for tests. bin/wine and bin/wineserver are shell scripts that
// append a record of each run (the program, its arguments, its working folder and chosen
// environment variables) to a record file, print a configurable output and exit with a
// configurable status. The folder gets config/dxmt.conf and a runtime.json that lists every
// file with its SHA-256, so the manifest checks pass on it.
//
// The scripts use no outside program, so they run with any environment, PATH or not.
// Arguments and values must not hold line ends (the record is one item per line).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::testing {

class FakeEngine {
 public:
  struct Options {
    std::string version = "1.0";
    // What runtime.json declares.
    std::vector<std::string> features = {};
    // Environment variables each run records when they are set.
    std::vector<std::string> recordedVariables = {
        "WINEPREFIX",       "WINEARCH", "WINESERVER", "WINEDEBUG",
        "WINEDLLOVERRIDES", "HOME",     "TMPDIR",     "LC_ALL"};
    // The status of runs nothing else was set for.
    int exitStatus = 0;
    // The graphics layer's base profile; none is made when absent.
    std::optional<std::string> dxmtConfig = "[Overwatch.exe]\n";
    bool writeManifest = true;
  };

  struct Run {
    // "wine" or "wineserver".
    std::string program;
    std::vector<std::string> arguments;
    std::filesystem::path directory;
    // The recorded variables that were set.
    std::map<std::string, std::string> environment;

    bool operator==(const Run&) const = default;
  };

  // Makes the engine at `folder`, which must not exist yet (its parents are made). The
  // record and the settings live beside it in the hidden folder ".<name>.fake", so they
  // are neither engine files nor an installed engine.
  explicit FakeEngine(std::filesystem::path folder);
  FakeEngine(std::filesystem::path folder, Options options);

  const std::filesystem::path& folder() const { return folder_; }
  const Options& options() const { return options_; }
  std::filesystem::path wine() const;
  std::filesystem::path wineserver() const;
  std::filesystem::path recordFile() const;

  // Every run so far, in order.
  std::vector<Run> runs() const;
  // The runs of one program ("wine" or "wineserver").
  std::vector<Run> runs(std::string_view program) const;
  void clearRuns() const;

  // The status and output of later runs of program. With `firstArgument`, only of runs whose
  // first argument has that last path component ("wineboot.exe" also matches
  // "C:\windows\system32\wineboot.exe"); those settings win over the program's own.
  void setExitStatus(std::string_view program, int status,
                     const std::optional<std::string>& firstArgument = std::nullopt) const;
  void setOutput(std::string_view program, std::string_view text,
                 const std::optional<std::string>& firstArgument = std::nullopt) const;

  // Writes folder/runtime.json from the folder's files as they are now: every file with its
  // SHA-256, every link with its destination.
  static void writeManifest(const std::filesystem::path& folder, std::string_view version,
                            const std::vector<std::string>& features);

 private:
  std::filesystem::path controlFolder() const;
  std::filesystem::path setting(std::string_view kind, std::string_view program,
                                const std::optional<std::string>& firstArgument) const;

  std::filesystem::path folder_;
  Options options_;
};

}  // namespace ombrel::testing
