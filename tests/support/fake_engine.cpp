/*
 * Builds an engine folder whose two programs are generated shell scripts, steered and observed
 * through files in a control folder beside it. Each run appends tab-separated lines to the record
 * there, which runs() parses back into Run values. The setters write small files that the scripts
 * look up when they run, so behaviour can change without rewriting a script or its digest in the
 * manifest. setting() and the script text must therefore agree on the layout of those files.
 */
#include "support/fake_engine.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "base/shell.h"
#include "support/test_support.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {

// Makes the text one literal word for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string singleQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Names are pasted into the script unquoted, so only ASCII letters, digits and underscores pass,
// with no digit in front: "LC_ALL" does, "1A", "A-B" and an empty name don't.
bool isVariableName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok =
        c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The script cuts its first argument down to what follows the last slash or backslash, the key for
// its settings: C:\windows\system32\wineboot.exe gives wineboot.exe. It gathers the whole record
// in text first, so a run's lines are appended together.
std::string script(const std::string& program, const fs::path& control,
                   const FakeEngine::Options& options) {
  std::string text = "#!/bin/sh\n";
  text += "control=" + singleQuoted(control.string()) + "\n";
  text += "program=" + program + "\n";
  text += R"(nl='
'
tab='	'
key="${1-}"
key="${key##*/}"
key="${key##*\\}"
text="run${tab}${program}${nl}cwd${tab}${PWD}${nl}"
for arg in "$@"; do text="${text}arg${tab}${arg}${nl}"; done
)";
  for (const std::string& name : options.recordedVariables) {
    if (!isVariableName(name)) throw std::invalid_argument("Not a variable name: " + name);
    // ${NAME+x} gives x for a variable that is set, even to nothing. An empty HOME is thus
    // recorded as "HOME=", while an unset one leaves no line.
    text += "if [ -n \"${" + name + "+x}\" ]; then text=\"${text}env${tab}" + name + "=${" + name +
            "}${nl}\"; fi\n";
  }
  text += "printf '%s' \"$text\" >> \"$control/record\"\n";
  text += "status=" + std::to_string(options.exitStatus) + "\n";
  // Status and output are looked up separately, each first by the key, then in the program's "any"
  // file. With neither, the status stays the one from the options and nothing is printed. The full
  // path of cat spares the script a PATH.
  text += R"(if [ -n "$key" ] && [ -f "$control/status/$program/first/$key" ]; then
  read -r status < "$control/status/$program/first/$key"
elif [ -f "$control/status/$program/any" ]; then
  read -r status < "$control/status/$program/any"
fi
if [ -n "$key" ] && [ -f "$control/output/$program/first/$key" ]; then
  /bin/cat "$control/output/$program/first/$key"
elif [ -f "$control/output/$program/any" ]; then
  /bin/cat "$control/output/$program/any"
fi
exit "$status"
)";
  return text;
}

void writeExecutable(const fs::path& path, const std::string& contents) {
  writeFile(path, contents);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::string digestOf(const fs::path& file) {
  std::optional<std::string> output = Shell::output("/usr/bin/sha256sum", {file.string()});
  if (!output || output->size() < 64) {
    throw std::runtime_error("Could not digest " + file.string());
  }
  // sha256sum prints 64 hex digits and then the file's name; only the digits belong in the
  // manifest.
  return output->substr(0, 64);
}

}  // namespace

FakeEngine::FakeEngine(fs::path folder) : FakeEngine(std::move(folder), Options()) {}

FakeEngine::FakeEngine(fs::path folder, Options options)
    : folder_(std::move(folder)), options_(std::move(options)) {
  // symlink_status doesn't follow links, so a dangling link at this path counts as existing too.
  if (fs::exists(fs::symlink_status(folder_))) {
    throw std::invalid_argument("The fake engine's folder already exists: " + folder_.string());
  }
  fs::create_directories(folder_);
  fs::create_directories(controlFolder());
  writeExecutable(wine(), script("wine", controlFolder(), options_));
  writeExecutable(wineserver(), script("wineserver", controlFolder(), options_));
  if (options_.dxmtConfig) writeFile(folder_ / "config" / "dxmt.conf", *options_.dxmtConfig);
  // Comes last because it digests the files as they stand. A test that changes an engine file
  // afterwards has to call writeManifest again for the digests to match.
  if (options_.writeManifest) writeManifest(folder_, options_.version, options_.features);
}

fs::path FakeEngine::wine() const { return folder_ / "bin" / "wine"; }
fs::path FakeEngine::wineserver() const { return folder_ / "bin" / "wineserver"; }
fs::path FakeEngine::recordFile() const { return controlFolder() / "record"; }

fs::path FakeEngine::controlFolder() const {
  // engines/1.0 gets engines/.1.0.fake.
  return folder_.parent_path() / ("." + folder_.filename().string() + ".fake");
}

std::vector<FakeEngine::Run> FakeEngine::runs() const {
  std::vector<Run> runs;
  std::istringstream lines(readFile(recordFile()));
  for (std::string line; std::getline(lines, line);) {
    // Only the first tab separates, so a value may hold tabs itself. "run", "cwd" and "arg" lines
    // with wine, /tmp and -v become one Run of wine in /tmp with the argument -v.
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string kind = line.substr(0, tab);
    std::string value = line.substr(tab + 1);
    if (kind == "run") {
      runs.push_back(Run{value, {}, {}, {}});
    } else if (runs.empty()) {
      continue;
    } else if (kind == "cwd") {
      runs.back().directory = value;
    } else if (kind == "arg") {
      runs.back().arguments.push_back(value);
    } else if (kind == "env") {
      // Split at the first equals sign, as a value may contain more: "WINEDLLOVERRIDES=a=b" gives
      // the value "a=b".
      std::size_t equals = value.find('=');
      if (equals != std::string::npos) {
        runs.back().environment[value.substr(0, equals)] = value.substr(equals + 1);
      }
    }
  }
  return runs;
}

std::vector<FakeEngine::Run> FakeEngine::runs(std::string_view program) const {
  std::vector<Run> matching;
  for (Run& run : runs()) {
    if (run.program == program) matching.push_back(std::move(run));
  }
  return matching;
}

void FakeEngine::clearRuns() const {
  std::error_code ignored;
  // Only the record goes; statuses and outputs that were set stay in force. The next run's append
  // creates the file anew.
  fs::remove(recordFile(), ignored);
}

// Mirrors the script's lookup: a status for wine and wineboot.exe lives in
// status/wine/first/wineboot.exe, one for all of wine's runs in status/wine/any.
fs::path FakeEngine::setting(std::string_view kind, std::string_view program,
                             const std::optional<std::string>& firstArgument) const {
  fs::path base = controlFolder() / kind / program;
  if (!firstArgument) return base / "any";
  std::string key = *firstArgument;
  std::size_t cut = key.find_last_of("/\\");
  if (cut != std::string::npos) key = key.substr(cut + 1);
  return base / "first" / key;
}

void FakeEngine::setExitStatus(std::string_view program, int status,
                               const std::optional<std::string>& firstArgument) const {
  writeFile(setting("status", program, firstArgument), std::to_string(status) + "\n");
}

void FakeEngine::setOutput(std::string_view program, std::string_view text,
                           const std::optional<std::string>& firstArgument) const {
  writeFile(setting("output", program, firstArgument), text);
}

void FakeEngine::writeManifest(const fs::path& folder, std::string_view version,
                               const std::vector<std::string>& features) {
  // Starts as an object so that a folder without files gives {} rather than null.
  nlohmann::json files = nlohmann::json::object();
  for (auto walk = fs::recursive_directory_iterator(folder); walk != fs::end(walk); ++walk) {
    std::string relative = walk->path().lexically_relative(folder).generic_string();
    // Links are tested first because is_regular_file follows them and would list a link to a file
    // by its target's digest.
    if (walk->is_symlink()) {
      files[relative] = {{"symlink", fs::read_symlink(walk->path()).string()}};
    } else if (walk->is_regular_file() && relative != "runtime.json") {
      files[relative] = {{"sha256", digestOf(walk->path())}};
    }
  }
  nlohmann::json manifest = {{"version", version}, {"files", files}, {"features", features}};
  writeFile(folder / "runtime.json", manifest.dump(2) + "\n");
}

}  // namespace ombrel::testing
