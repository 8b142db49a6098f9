/*
 * Swaps the engine's DLLs into a bottle's system32 and back again as a small transaction on disk.
 * stage() prepares copies, saved originals and a manifest in a scratch folder, renames that folder
 * to the state folder, and only then replaces files. A release reads the manifest back, lets
 * plan() choose a step for each covered name by comparing digests, and carries the steps out. Both
 * run inside withLock() and begin with cleanUp(), so what an interrupted run left behind is
 * cleared before new work starts.
 */
#include "graphics/metalfx_prefix_staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/error.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/uuid.h"
#include "base/whole_file.h"
#include "engine/runtime_manifest.h"
#include "platform/atomic_write.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace MetalFXPrefixStaging {

namespace {

// Through the bottle's held folders, never leaving their mount: a folder of the player's
// bound inside is left whole (and logged), as is what a link on the way leads to.
void removeIfPresent(const fs::path& path) {
  std::error_code ignored;
  Paths::removeOwnEntry(path, ignored);
}

// A manifest names three files and their digests; anything much larger is no manifest.
constexpr std::uint64_t maxManifestBytes = 64 * 1024;

// The paths withLock() has checked. root is canonical and system is a real folder below it, while
// state may not exist yet.
struct Locations {
  fs::path root;
  fs::path system;
  fs::path state;
};

OmbrelError missingFolder() {
  return OmbrelError(
      "This bottle’s Windows folder is missing, so MetalFX Upscaling can’t be used in it. Turn "
      "MetalFX Upscaling off for this game.");
}

OmbrelError unsafeFile() {
  return OmbrelError(
      "MetalFX Upscaling can’t safely change this bottle’s Windows files: one of them is a link "
      "or not an ordinary file. Turn MetalFX Upscaling off for this game.");
}

OmbrelError notReady() {
  return OmbrelError(
      "MetalFX Upscaling couldn’t get this bottle’s Windows files ready. Start the game again, "
      "or turn MetalFX Upscaling off for it.");
}

// Carries an issue code, unlike the other errors here, so a caller can tell a damaged engine from
// trouble in the bottle.
OmbrelError engineError() {
  return OmbrelError("Update or repair the engine to use MetalFX Upscaling.",
                     IssueCode::engineDamaged);
}

OmbrelError closeOtherGames() {
  return OmbrelError("Close other games in this bottle to start this game with MetalFX Upscaling.");
}

OmbrelError changedFiles() {
  return OmbrelError("Another program changed Windows files MetalFX Upscaling uses, so " +
                     std::string(Brand::name) + " left them as they are.");
}

OmbrelError damagedCopy() {
  return OmbrelError(
      "MetalFX Upscaling’s saved copy of this bottle’s Windows files is damaged, so " +
      std::string(Brand::name) + " left the files as they are.");
}

std::string upperUUID() {
  std::string text = UUID::random().lowercasedText();
  // Only a to z are shifted, 'a' (97) becoming 'A' (65); digits and hyphens stay as they are.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
  return text;
}

fs::file_type typeOf(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow a final link, so a link is reported as a link and never passes
  // isRegular().
  return fs::symlink_status(path, error).type();
}

// A dangling link counts as something here, since the link itself exists. A path whose status
// can't be determined at all counts as nothing.
bool somethingAt(const fs::path& path) {
  const fs::file_type type = typeOf(path);
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

bool isRegular(const fs::path& path) { return typeOf(path) == fs::file_type::regular; }

// An unreadable file gives nullopt instead of an exception, so the comparisons in isInPlace() and
// savedChecksOut() simply fail for it.
std::optional<std::string> digest(const fs::path& path) {
  try {
    return sha256(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Digests are compared as text, so only the lower-case form is accepted: 64 hex digits for the 256
// bits of a SHA-256.
bool isDigest(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isStagedName(const std::string& name) {
  return std::find(std::begin(files), std::end(files), name) != std::end(files);
}

// One lock for all bottles: two operations never overlap in the app.
std::mutex& processLock() {
  static std::mutex lock;
  return lock;
}

template <class Body>
auto withLock(const fs::path& prefix, Body body) {
  // The process lock is taken before the file lock and released after it, because unlock is
  // declared later and so destroyed first.
  std::scoped_lock process(processLock());
  std::error_code error;
  const fs::path root = fs::canonical(prefix, error);
  if (error) throw missingFolder();
  const fs::path system = root / "drive_c" / "windows" / "system32";
  const fs::file_type rootType = typeOf(root);
  const fs::file_type systemType = typeOf(system);
  if (rootType == fs::file_type::not_found || rootType == fs::file_type::none ||
      systemType == fs::file_type::not_found || systemType == fs::file_type::none) {
    throw missingFolder();
  }
  if (rootType != fs::file_type::directory || systemType != fs::file_type::directory) {
    throw unsafeFile();
  }
  // typeOf() looks only at the last part of the path, so a link at drive_c or windows shows up
  // only here. The added "/" matters: for the root /b/one, a system folder resolved to
  // /b/one-more/system32 must not count as inside.
  const fs::path resolved = fs::canonical(system, error);
  if (error || !resolved.string().starts_with(root.string() + "/")) throw unsafeFile();

  const fs::path lockPath = root / std::string(lockFileName);
  // by-path: Wine's tree inside a bottle
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw notReady();
  int status = 0;
  do {
    // Waits until another holder lets go; a signal can interrupt the wait, which then starts
    // again.
    status = ::flock(fd, LOCK_EX);
  } while (status != 0 && errno == EINTR);
  if (status != 0) {
    ::close(fd);
    throw notReady();
  }
  struct Unlock {
    int fd;
    ~Unlock() {
      ::flock(fd, LOCK_UN);
      ::close(fd);
    }
  } unlock{fd};
  // The body's result is built before unlock runs, so everything the body does is covered by both
  // locks.
  return body(Locations{root, system, root / std::string(stateFolderName)});
}

std::vector<fs::path> entriesStartingWith(const fs::path& folder, std::string_view prefix) {
  // The paths are collected before anything is removed, so callers don't delete from a folder
  // still being iterated. A folder that can't be read gives an empty list, or what was found
  // before the error.
  std::vector<fs::path> found;
  std::error_code error;
  // by-path: Wine's tree inside a bottle
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(prefix)) found.push_back(it->path());
  }
  return found;
}

void cleanUp(const Locations& at) {
  const std::vector<fs::path> leftovers = entriesStartingWith(at.root, scratchPrefix);
  for (const fs::path& leftover : leftovers) removeIfPresent(leftover);
  // Temporary files appear in system32 only while a state folder exists, so without one, and
  // without leftovers, the scan of system32 can be skipped.
  if (leftovers.empty() && !somethingAt(at.state)) return;
  for (const fs::path& temporary : entriesStartingWith(at.system, temporaryPrefix)) {
    removeIfPresent(temporary);
  }
}

fs::path engineCopy(const fs::path& engine, std::string_view name) {
  return engine / std::string(engineDLLFolder) / std::string(name);
}

// Gives each name in files its digest, after checking that the engine's copy is an ordinary file
// and matches the manifest entry, for example "lib/wine/x86_64-windows/nvngx.dll". A single
// missing or differing entry fails the whole engine, so the map is complete whenever it is
// returned.
std::map<std::string, std::string> expectedFiles(const fs::path& engine) {
  // An engine without a manifest has nothing its DLLs could be checked against, and
  // unchecked DLLs never go into a bottle's system32.
  std::optional<std::string> bytes =
      readWholeFileText(RuntimeManifest::file(engine), RuntimeManifest::maxFileBytes);
  if (!bytes) throw engineError();
  nlohmann::json manifest;
  try {
    manifest = JSONRead::parse(*bytes);
  } catch (const std::exception&) {
    throw engineError();
  }
  const nlohmann::json& list = JSONRead::member(manifest, "files");
  if (!manifest.is_object() || !list.is_object()) throw engineError();
  std::map<std::string, std::string> expected;
  for (std::string_view name : files) {
    const fs::path copy = engineCopy(engine, name);
    if (!isRegular(copy)) throw engineError();
    const std::string sum = sha256(copy);
    const nlohmann::json& entry =
        JSONRead::member(list, std::string(engineDLLFolder) + "/" + std::string(name));
    if (!entry.is_object() || JSONRead::text(JSONRead::member(entry, "sha256")) != sum) {
      throw engineError();
    }
    expected.emplace(name, sum);
  }
  return expected;
}

bool isInPlace(const std::map<std::string, std::string>& expected, const Locations& at) {
  for (const auto& [name, sum] : expected) {
    const fs::path current = at.system / name;
    // A digest that can't be read differs from every sum, so an unreadable file counts as not in
    // place.
    if (!isRegular(current) || digest(current) != sum) return false;
  }
  return true;
}

void writeRecord(const fs::path& file, const Record& record) {
  nlohmann::json json = nlohmann::json::object();
  json["schema"] = record.schema;
  json["owner"] = record.owner;
  // The two staged fields are written only when set, because isValid() refuses a record that
  // carries the field of the other schema.
  if (record.stagedSHA256) json["stagedSHA256"] = *record.stagedSHA256;
  if (record.staged) json["staged"] = *record.staged;
  json["originals"] = record.originals;
  // by-path: Wine's tree inside a bottle
  AtomicWrite::write(file, json.dump(), {.access = AtomicWrite::Access::ownerOnly});
}

void replaceFile(const fs::path& target, const fs::path& source, const FileSteps& steps) {
  // The temporary lies in the target's own folder, so the rename stays on one file system and
  // swaps the file in one step. Copying straight onto the target could leave half a DLL there
  // after a failure.
  const fs::path temporary = target.parent_path() / (std::string(temporaryPrefix) + upperUUID());
  struct Cleanup {
    fs::path path;
    // After a successful rename nothing is left at this path; after a failed copy or rename this
    // removes the remains.
    ~Cleanup() { removeIfPresent(path); }
  } cleanup{temporary};
  fs::copy_file(source, temporary);  // by-path: Wine's tree inside a bottle
  try {
    steps.rename(temporary, target);
  } catch (const std::exception&) {
    throw notReady();
  }
}

void removeFolder(const fs::path& folder, const Locations& at) {
  // The folder is renamed before it is deleted, so an interrupted deletion never leaves a
  // half-empty state folder. The new name starts with scratchPrefix, which lets the next cleanUp()
  // finish the job.
  const fs::path done = at.root / (".ombrel-metalfx-done-" + upperUUID());
  std::error_code error;
  fs::rename(folder, done, error);  // by-path: Wine's tree inside a bottle
  if (error) throw notReady();
  removeIfPresent(done);
}

bool savedChecksOut(const fs::path& saved, const std::string& original) {
  return isRegular(saved) && digest(saved) == original;
}

// Decides without changing anything. Say the original's digest is A and the staged one is B. A
// file with A is left; one with B is restored from the saved copy, or marked damaged if that copy
// no longer has A. With no original recorded, a file with B is removed. Any other digest is
// foreign, unless the given engine's own copy has it.
std::vector<std::pair<std::string, Step>> plan(const Record& record, const Locations& at,
                                               const std::optional<fs::path>& engine) {
  std::vector<std::pair<std::string, Step>> steps;
  for (const std::string& name : record.coveredNames()) {
    const fs::path current = at.system / name;
    const fs::path saved = at.state / name;
    const auto original = record.originals.find(name);
    const std::optional<std::string> staged = record.stagedDigest(name);
    // Called only where an original is recorded, since it reads original->second.
    auto putBack = [&] {
      return savedChecksOut(saved, original->second) ? Step::restore : Step::damaged;
    };
    Step step = Step::foreign;
    if (!somethingAt(current)) {
      // A missing file is put back if the bottle had one before the staging; otherwise its absence
      // is already the wanted state.
      step = original != record.originals.end() ? putBack() : Step::leave;
    } else if (!isRegular(current)) {
      step = Step::foreign;
    } else if (std::optional<std::string> sum = digest(current); !sum) {
      step = Step::foreign;
    } else if (original != record.originals.end() && *sum == original->second) {
      // Tested before the staged digest, so when the original and the staged file are identical
      // nothing needs to be done.
      step = Step::leave;
    } else if (staged && *sum == *staged) {
      step = original != record.originals.end() ? putBack() : Step::remove;
    } else if (engine && isRegular(engineCopy(*engine, name)) &&
               digest(engineCopy(*engine, name)) == sum) {
      // The engine itself put this file there.
      step = Step::leave;
    }
    steps.emplace_back(name, step);
  }
  return steps;
}

// Acts on restore and remove only. Callers sort out foreign and damaged first, and leave needs no
// action.
void carryOut(const std::string& name, Step step, const Locations& at, const FileSteps& steps) {
  if (step == Step::restore) {
    replaceFile(at.system / name, at.state / name, steps);
  } else if (step == Step::remove) {
    std::error_code error;
    if (!Paths::removeFileAt(at.system / name, error))
      throw fs::filesystem_error("remove", at.system / name, error);
  }
}

fs::path freeKeptName(const Locations& at) {
  fs::path kept = at.root / std::string(keptFolderName);
  // Tries the plain name, then "-2", "-3" and so on until nothing is at the path, so a folder kept
  // earlier is never replaced.
  for (int number = 2; somethingAt(kept); ++number) {
    kept = at.root / (std::string(keptFolderName) + "-" + std::to_string(number));
  }
  return kept;
}

// The lenient way back: each file is handled on its own, and one that can't be put back does not
// stop the rest. When it returns normally the state folder's path is free, either because the
// folder was removed or because it was set aside with its saved originals.
void releaseRecord(const Locations& at, const std::optional<fs::path>& engine,
                   const FileSteps& steps) {
  if (!somethingAt(at.state)) return;
  std::optional<Record> record;
  try {
    record = readRecord(at.state);
  } catch (const std::exception&) {
    // An unreadable record gives no plan, so no file in system32 is touched and the whole folder
    // is set aside below.
    record.reset();
  }
  if (record) {
    const auto planned = plan(*record, at, engine);
    bool finished = true;
    for (const auto& [name, step] : planned) {
      if (step == Step::foreign || step == Step::damaged) {
        finished = false;
        continue;
      }
      try {
        carryOut(name, step, at, steps);
      } catch (const std::exception&) {
        finished = false;
      }
    }
    if (finished) {
      removeFolder(at.state, at);
      return;
    }
  }
  std::error_code error;
  fs::rename(at.state, freeKeptName(at), error);  // by-path: Wine's tree inside a bottle
  if (error) throw notReady();
  Log::error("launch", "metalfx.record-kept", {{"bottle", at.root.filename().string()}});
}

void restore(const Record& record, const Locations& at, const std::optional<fs::path>& engine,
             const FileSteps& steps) {
  const auto planned = plan(record, at, engine);
  // All steps are looked at before the first is carried out, so a foreign or damaged file fails
  // the call with system32 unchanged.
  for (const auto& [name, step] : planned) {
    if (step == Step::foreign) throw changedFiles();
    if (step == Step::damaged) throw damagedCopy();
  }
  for (const auto& [name, step] : planned) carryOut(name, step, at, steps);
  removeFolder(at.state, at);
}

}  // namespace

FileSteps FileSteps::live() {
  // by-path: Wine's tree inside a bottle
  return {[](const fs::path& from, const fs::path& to) { fs::rename(from, to); }};
}

// Each schema demands its own staged field and forbids the other's. Names outside files are
// refused because plan() joins them to paths, and originals may name only covered files, since an
// entry for another name would never be put back.
bool Record::isValid() const {
  if (owner.empty()) return false;
  if (schema == 2) {
    if (stagedSHA256 || !staged || staged->empty()) return false;
    for (const auto& [name, sum] : *staged) {
      if (!isStagedName(name) || !isDigest(sum)) return false;
    }
  } else if (schema == 1) {
    if (staged || !stagedSHA256 || !isDigest(*stagedSHA256)) return false;
  } else {
    return false;
  }
  const std::vector<std::string> covered = coveredNames();
  for (const auto& [name, sum] : originals) {
    if (std::find(covered.begin(), covered.end(), name) == covered.end() || !isDigest(sum)) {
      return false;
    }
  }
  return true;
}

// For schema 2 this walks files and not the map, which would give the names in sorted order.
std::vector<std::string> Record::coveredNames() const {
  std::vector<std::string> names;
  if (schema == 1) {
    for (std::string_view name : legacyFiles) names.emplace_back(name);
    return names;
  }
  for (std::string_view name : files) {
    if (staged && staged->contains(std::string(name))) names.emplace_back(name);
  }
  return names;
}

std::optional<std::string> Record::stagedDigest(const std::string& name) const {
  // Both legacy files share one digest, so the name plays no part for schema 1.
  if (schema == 1) return stagedSHA256;
  if (!staged) return std::nullopt;
  auto it = staged->find(name);
  if (it == staged->end()) return std::nullopt;
  return it->second;
}

std::optional<Record> readRecord(const fs::path& state) {
  if (!somethingAt(state)) return std::nullopt;
  const fs::path manifest = state / "manifest.json";
  if (typeOf(state) != fs::file_type::directory || !isRegular(manifest)) throw damagedCopy();
  std::optional<std::string> bytes = readWholeFileText(manifest, maxManifestBytes);
  if (!bytes) throw damagedCopy();
  Record record;
  try {
    const nlohmann::json json = JSONRead::parse(*bytes);
    if (!json.is_object()) throw damagedCopy();
    const std::optional<std::int64_t> schema = JSONRead::integer(JSONRead::member(json, "schema"));
    const std::optional<std::string> owner = JSONRead::text(JSONRead::member(json, "owner"));
    // The range keeps the cast to int below from losing anything; isValid() later narrows the
    // schema to 1 or 2.
    if (!schema || !owner || *schema < 0 || *schema > 1000) throw damagedCopy();
    record.schema = static_cast<int>(*schema);
    record.owner = *owner;
    const nlohmann::json& stagedSHA256 = JSONRead::member(json, "stagedSHA256");
    // A null value counts as unset, while a value of another type than text makes the record
    // damaged.
    if (!stagedSHA256.is_null()) {
      record.stagedSHA256 = JSONRead::text(stagedSHA256);
      if (!record.stagedSHA256) throw damagedCopy();
    }
    auto textMap = [](const nlohmann::json& object) {
      if (!object.is_object()) throw damagedCopy();
      std::map<std::string, std::string> map;
      for (const auto& [key, value] : object.items()) {
        if (!value.is_string()) throw damagedCopy();
        map.emplace(key, value.get<std::string>());
      }
      return map;
    };
    const nlohmann::json& staged = JSONRead::member(json, "staged");
    if (!staged.is_null()) record.staged = textMap(staged);
    // originals is required even when it is empty: textMap() throws for anything but an object.
    record.originals = textMap(JSONRead::member(json, "originals"));
  } catch (const OmbrelError&) {
    throw;
  } catch (const std::exception&) {
    throw damagedCopy();
  }
  if (!record.isValid()) throw damagedCopy();
  return record;
}

bool stage(const fs::path& engine, const fs::path& prefix, const std::string& owner,
           bool othersRunning, const FileSteps& steps) {
  return withLock(prefix, [&](const Locations& at) {
    cleanUp(at);
    const std::map<std::string, std::string> expected = expectedFiles(engine);
    // With the right files already there, no record is written and other running programs don't
    // matter.
    if (isInPlace(expected, at)) return false;
    // Thrown before the old staging is released, so nothing in system32 changes under a running
    // program.
    if (othersRunning) throw closeOtherGames();
    if (somethingAt(at.state)) {
      // An earlier staging is undone first. Otherwise its DLLs would be saved as this bottle's
      // originals and the real ones would be lost from the new record.
      releaseRecord(at, engine, steps);
      if (somethingAt(at.state)) throw notReady();
      // The release can itself leave the engine's files in place, as when plan() finds a file
      // equal to the engine's copy.
      if (isInPlace(expected, at)) return false;
    }

    const fs::path scratch = at.root / (".ombrel-metalfx-new-" + upperUUID());
    // by-path: Wine's tree inside a bottle
    if (::mkdir(scratch.c_str(), 0700) != 0) throw notReady();
    Record record;
    record.owner = owner;
    record.staged.emplace();
    try {
      for (std::string_view name : files) {
        const fs::path payload = scratch / ("payload-" + std::string(name));
        fs::copy_file(engineCopy(engine, name), payload);  // by-path: Wine's tree inside a bottle
        (*record.staged)[std::string(name)] = sha256(payload);
      }
      // The digests are taken from the copies, so an engine that changed after expectedFiles()
      // looked at it is caught before system32 is touched.
      if (*record.staged != expected) throw engineError();
      for (std::string_view name : files) {
        const fs::path current = at.system / std::string(name);
        // A file that isn't there gets no entry in originals, which later makes plan() remove the
        // staged one and not restore anything.
        if (!somethingAt(current)) continue;
        if (!isRegular(current)) throw unsafeFile();
        const fs::path saved = scratch / std::string(name);
        fs::copy_file(current, saved);  // by-path: Wine's tree inside a bottle
        // The digest is that of the saved copy, the very file savedChecksOut() will test later.
        record.originals[std::string(name)] = sha256(saved);
      }
      writeRecord(scratch / "manifest.json", record);
      // The manifest is written last and the folder renamed whole, so a state folder appears with
      // its originals and record complete. Up to this line system32 has only been read.
      fs::rename(scratch, at.state);  // by-path: Wine's tree inside a bottle
    } catch (...) {
      removeIfPresent(scratch);
      throw;
    }

    try {
      for (std::string_view name : files) {
        replaceFile(at.system / std::string(name), at.state / ("payload-" + std::string(name)),
                    steps);
      }
      // The payloads have served once all files are in place; a release needs only their digests,
      // which the record holds.
      for (std::string_view name : files) {
        const fs::path payload = at.state / ("payload-" + std::string(name));
        std::error_code error;
        if (!Paths::removeFileAt(payload, error))
          throw fs::filesystem_error("remove", payload, error);
      }
    } catch (...) {
      try {
        // Works after a partly finished replacement as well: files already swapped match the
        // staged digest and go back, while those not reached still match their originals and are
        // left. The error that started this is the one rethrown.
        restore(record, at, engine, steps);
      } catch (const std::exception&) {
        // The state folder stays for the next release.
      }
      throw;
    }
    return true;
  });
}

void release(const fs::path& prefix, const std::optional<fs::path>& engine) {
  // Tested before locking, so a bottle without any staging gets no lock file from this call.
  if (!isPresent(prefix)) return;
  try {
    withLock(prefix, [&](const Locations& at) {
      cleanUp(at);
      releaseRecord(at, engine, FileSteps::live());
      return 0;
    });
  } catch (const std::exception& error) {
    Log::error("launch", "metalfx.release-failed",
               {{"bottle", prefix.filename().string()}, {"error", std::string(error.what())}});
  }
}

void release(const fs::path& prefix, const std::optional<std::string>& owner,
             const std::optional<fs::path>& engine) {
  if (!hasStagingFolder(prefix)) return;
  withLock(prefix, [&](const Locations& at) {
    cleanUp(at);
    // The test above ran without the lock, so the folder may be gone by now; readRecord() then
    // gives nullopt and nothing happens.
    std::optional<Record> record = readRecord(at.state);
    // A staging that belongs to another owner stays as it is, and that is no error.
    if (record && (!owner || record->owner == *owner)) {
      restore(*record, at, engine, FileSteps::live());
    }
    return 0;
  });
}

bool isPresent(const fs::path& prefix) {
  return hasStagingFolder(prefix) || !entriesStartingWith(prefix, scratchPrefix).empty();
}

bool hasStagingFolder(const fs::path& prefix) {
  return somethingAt(prefix / std::string(stateFolderName));
}

}  // namespace MetalFXPrefixStaging

}  // namespace ombrel
