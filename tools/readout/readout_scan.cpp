// ombrel-inspect --scan FOLDER: the compatibility judgement of a game folder as the app
// makes it (the exe finder's ranked programs, the probe of the best one, the scan of the
// folder, the verdict and its label) printed as JSON.
#include <cstdio>
#include <iostream>
#include <memory>
#include <system_error>

#include "compat/compat_labels.h"
#include "compat/compat_scanner.h"
#include "compat/exe_finder.h"
#include "readout/readout.h"

namespace ombrel::readout {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The path is made relative by comparing text alone, without touching the disk or resolving links.
// For the folder /games/Foo, the program /games/Foo/bin/foo.exe is shown as bin/foo.exe.
json candidateJSON(const ExeCandidate& candidate, const fs::path& folder) {
  return {{"path", candidate.url.lexically_relative(folder).string()},
          {"sizeBytes", candidate.sizeBytes},
          {"score", candidate.score},
          {"reasons", candidate.reasons},
          {"hidden", candidate.hidden},
          {"secondary", candidate.secondary},
          {"importsOlderDirectX", candidate.importsOlderDirectX}};
}

// A note without a tag keeps its "tag" key with null, so every note has the same two keys.
json labelJSON(const CompatLabel& label) {
  json notes = json::array();
  for (const CompatLabel::Note& note : label.notes) {
    notes.push_back({{"tag", note.tag ? json(*note.tag) : json(nullptr)}, {"line", note.line}});
  }
  return {
      {"tag", label.tag}, {"line", label.line}, {"blocksPlay", label.blocksPlay}, {"notes", notes}};
}

// Returns 2 for a wrong argument count, 1 when the folder can't be used and 0 once the JSON is
// printed. The verdict does not affect the exit code: a game whose label blocks play still gives
// 0.
int scanFolder(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) {
    std::fprintf(stderr, "usage: ombrel-inspect --scan FOLDER\n");
    return 2;
  }
  const fs::path folder = fs::absolute(arguments[0]).lexically_normal();
  std::error_code error;
  // The overload with an error code returns false where the other would throw, so a missing path,
  // a plain file and a folder that can't be reached all end in the same message.
  if (!fs::is_directory(folder, error)) {
    std::fprintf(stderr, "ombrel-inspect: %s is no folder that can be read.\n", folder.c_str());
    return 1;
  }
  std::string title = folder.filename().string();
  // A path that ends in a slash has an empty filename. Given "." inside /games/Foo, the normalised
  // folder is /games/Foo/, so the name comes from its parent path and the title is "Foo". For the
  // root folder both are empty and the title stays empty.
  if (title.empty()) title = folder.parent_path().filename().string();

  ExeFinder::Hints hints;
  hints.title = title;
  const std::vector<ExeCandidate> candidates = ExeFinder::scan(folder, hints);
  const std::optional<ExeCandidate> best = ExeFinder::best(candidates);
  // With no best candidate this is empty: the folder scan still runs, the probe is skipped, and
  // "program", "engine" and "renderer" are printed as null.
  const std::optional<fs::path> program = best ? std::optional(best->url) : std::nullopt;

  // The shared pointer must stay in scope as long as the reference below is used, as it is what
  // keeps this database alive. The scan and the entry lookup both use this one copy, so they can't
  // see different data.
  const std::shared_ptr<const CompatDB> dbShared = CompatDB::current();
  const CompatDB& db = *dbShared;
  const CompatReport report = CompatScanner::scan(folder, program, std::nullopt, title,
                                                  std::nullopt, false, db, Date::now());
  const std::optional<CompatScanner::ExeProbe> probe =
      program ? CompatScanner::probe(*program) : std::nullopt;
  // Read once, so that the label and the renderer line are worked out from the same set of
  // features.
  const EngineFeatures features = EngineFeatures::current();
  const CompatLabel label =
      CompatLabels::label(report, db.entry(std::nullopt, title), features, false);
  const std::optional<std::string> renderer = CompatLabels::rendererLine(report, features);

  json ranked = json::array();
  for (const ExeCandidate& candidate : candidates)
    ranked.push_back(candidateJSON(candidate, folder));
  // Values that may be missing are written as null and not dropped, so the top-level keys are the
  // same for every folder. "engine" can be null even when the probe ran, since the probe may name
  // no engine.
  json out = {
      {"format", "scan"},
      {"folder", folder.string()},
      {"program", program ? json(program->lexically_relative(folder).string()) : json(nullptr)},
      {"engine",
       probe && probe->engine ? json(std::string(rawValue(*probe->engine))) : json(nullptr)},
      {"renderer",
       probe ? json(probe->renderer.lexically_relative(folder).string()) : json(nullptr)},
      {"report", report},
      {"label", labelJSON(label)},
      {"rendererLine", renderer ? json(*renderer) : json(nullptr)},
      {"candidates", ranked},
  };
  std::cout << out.dump(2) << '\n';
  return 0;
}

const bool registered = registerCommand({"--scan", "--scan FOLDER", scanFolder});

}  // namespace

}  // namespace ombrel::readout
