/*
 * Checks an engine folder against the runtime.json it ships. Manifest text is parsed and validated
 * into a file list, whose entries are then compared with the disk: links by their destination
 * text, files by their SHA-256. A full check walks the whole list and throws on the first
 * mismatch, while the quick check samples entries and answers with a bool that a process-wide,
 * mutex-guarded memo keeps per folder and version. The path overloads of the list and entry checks
 * open the folder once and pass the handle on, so a check keeps reading the same folder even if
 * its name is moved meanwhile.
 */
#include "engine/runtime_manifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>
#include <utility>

#include "base/decoding_error.h"
#include "base/file_stamp.h"
#include "base/json_read.h"
#include "base/read_at.h"
#include "base/whole_file.h"
#include "core/localizer.h"
#include "engine/runtime_folder.h"
#include "platform/contained_file.h"
#include "platform/file_handle.h"
#include "platform/quarantine.h"

namespace ombrel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kReadSize = 1'048'576;

[[noreturn]] void throwFileError(const char* what, const fs::path& file, int error) {
  throw fs::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

// Gives nullopt for absent text, text that isn't JSON and JSON that isn't an object, so callers
// can look up members without checking the document's type again.
std::optional<json> parseManifest(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  json document;
  try {
    document = JSONRead::parse(*text);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  return document;
}

std::optional<json> readManifest(const fs::path& engine) {
  return parseManifest(
      readWholeFileText(RuntimeManifest::file(engine), RuntimeManifest::maxFileBytes));
}

// The engine's own manifest, as an engine may ship it (hard-linked within the engine, say), so
// long as it is a regular file reached without a link and within the size cap.
std::optional<json> readManifest(const FileHandle& engine) {
  std::error_code error;
  const std::optional<FileHandle> file =
      ContainedFile::openRegularFile(engine, RuntimeManifest::fileName, error);
  struct stat info {};
  // The sign is tested before the cast, since a negative size would turn into a huge unsigned one.
  // The cap is applied before anything is read, so an oversized manifest costs no memory.
  if (!file || ::fstat(file->fd(), &info) != 0 || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > RuntimeManifest::maxFileBytes)
    return std::nullopt;
  return parseManifest(readAt(file->fd(), 0, static_cast<std::size_t>(info.st_size)));
}

// The engine folder a path names, for the checks that walk it through its handle.
FileHandle openEngine(const fs::path& engine) {
  // An O_PATH handle can't be read itself but serves as the base for opening items beneath it.
  // O_DIRECTORY makes anything but a folder fail. A link as the last component is followed,
  // because O_NOFOLLOW isn't given.
  return FileHandle(::open(engine.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// A member of another type counts as absent: {"sha256": 5} gives nullopt, just as {} does.
std::optional<std::string> stringMember(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The process-wide memo of quick checks: "<folder>|<version>" to the stamp of runtime.json
// when it was checked and the result.
struct IntactMemo {
  // Guards entries; never held while files are read.
  std::mutex lock;
  std::map<std::string, std::pair<FileStamp, bool>> entries;
};

IntactMemo& intactMemo() {
  // Never deleted, so the memo stays usable while other statics are destroyed at exit. The
  // language makes the first initialization thread-safe.
  static auto* memo = new IntactMemo;
  return *memo;
}

}  // namespace

namespace {

// Returns lowercase hex, which callers compare as exact text. Reading starts at the handle's
// current offset, so the handle must be freshly opened; the digest of a partly read one would
// cover only the rest.
std::string digestOf(const FileHandle& handle, const fs::path& file) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throwFileError("Could not start a digest of the file", file, ENOMEM);
  }
  std::vector<unsigned char> buffer(kReadSize);
  while (true) {
    ssize_t count = ::read(handle.fd(), buffer.data(), buffer.size());
    if (count < 0) {
      // A signal can interrupt the read before any data arrives; nothing was consumed, so the same
      // read is tried again.
      if (errno == EINTR) continue;
      throwFileError("Could not read the file", file, errno);
    }
    if (count == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0x4F gives 4 and then 15, written as "4f".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace

namespace {

std::string digestOfOpened(FileHandle handle, const fs::path& file) {
  // errno still belongs to the caller's open here, so this test has to come before any other
  // system call.
  if (!handle) throwFileError("Could not open the file", file, errno);
  struct stat info {};
  if (::fstat(handle.fd(), &info) != 0) throwFileError("Could not read the file", file, errno);
  // Opening a directory or a FIFO for reading can succeed, so the type is checked on the opened
  // handle rather than by name, where the item could change in between.
  if (!S_ISREG(info.st_mode)) {
    throwFileError("Not a regular file", file, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  }
  int flags = ::fcntl(handle.fd(), F_GETFL);
  // The flag was needed only to keep the open from waiting. A failure to clear it is ignored, as
  // it doesn't affect reads of a regular file.
  if (flags >= 0) ::fcntl(handle.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return digestOf(handle, file);
}

}  // namespace

std::string sha256(const fs::path& file) {
  // Non-blocking, so a FIFO in the file's place fails instead of hanging the digest.
  return digestOfOpened(FileHandle(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), file);
}

// Unlike sha256(), this refuses a link as the last component. O_NOFOLLOW doesn't cover earlier
// components, so name should be a single name within folder.
std::string sha256At(const FileHandle& folder, const std::string& name) {
  return digestOfOpened(FileHandle(::openat(folder.fd(), name.c_str(),
                                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)),
                        name);
}

namespace RuntimeManifest {

fs::path file(const fs::path& engine) { return engine / fileName; }

// An unreadable manifest or a missing list gives no features rather than an error, and elements
// that aren't strings are skipped: ["a", 3, "b"] gives "a" and "b". The manifest's version isn't
// compared here.
std::vector<std::string> features(const fs::path& engine) {
  std::vector<std::string> names;
  std::optional<json> document = readManifest(engine);
  if (!document) return names;
  auto found = document->find("features");
  if (found == document->end() || !found->is_array()) return names;
  for (const json& element : *found) {
    if (element.is_string()) names.push_back(element.get<std::string>());
  }
  return names;
}

OmbrelError fileListMissing() {
  return OmbrelError("The engine’s file list is missing.", IssueCode::engineDamaged);
}

// Builds the error without throwing it. The symlink key decides the wording, as it decides the
// kind of check in checkEntry().
OmbrelError entryFailed(const std::string& path, const ManifestEntry& entry) {
  std::string verdict = entry.symlink ? "is wrong" : "is damaged";
  return OmbrelError("Engine file " + path + " " + verdict + ".", IssueCode::engineDamaged);
}

}  // namespace RuntimeManifest

FileList RuntimeFolder::fileList(const fs::path& engine, std::string_view version) {
  const FileHandle held = openEngine(engine);
  if (!held) throw RuntimeManifest::fileListMissing();
  return fileList(held, version);
}

FileList RuntimeFolder::fileList(const FileHandle& engine, std::string_view version) {
  std::optional<json> document = readManifest(engine);
  if (!document) throw RuntimeManifest::fileListMissing();
  std::optional<std::string> declared = stringMember(*document, "version");
  // A manifest that declares "1.2" is refused when "1.3" is asked for, so a folder holding another
  // version's engine doesn't pass under this one's name.
  if (!declared || *declared != version) throw RuntimeManifest::fileListMissing();
  auto files = document->find("files");
  if (files == document->end() || !files->is_object()) throw RuntimeManifest::fileListMissing();

  FileList list;
  for (const auto& [path, value] : files->items()) {
    if (!value.is_object()) throw RuntimeManifest::fileListMissing();
    // Every entry must name something checkable inside the engine: a path that leaves the
    // folder, or an entry that says nothing about its item, makes the manifest damaged.
    if (!ContainedFile::isPlainRelativePath(path)) throw RuntimeManifest::fileListMissing();
    // Both keys may be present; checkEntry() then looks at the symlink alone.
    ManifestEntry entry{stringMember(value, "symlink"), stringMember(value, "sha256")};
    if (!entry.symlink && !entry.sha256) throw RuntimeManifest::fileListMissing();
    list.emplace(path, std::move(entry));
  }
  return list;
}

bool RuntimeFolder::checkEntry(const std::string& path, const ManifestEntry& entry,
                               const fs::path& engine) {
  const FileHandle held = openEngine(engine);
  return held && checkEntry(path, entry, held);
}

bool RuntimeFolder::checkEntry(const std::string& path, const ManifestEntry& entry,
                               const FileHandle& engine) {
  std::error_code error;
  if (entry.symlink) {
    std::optional<std::string> destination = ContainedFile::readLink(engine, path, error);
    // The destinations are compared as text, not resolved: "./lib.so" doesn't match "lib.so"
    // though both lead to the same file.
    return destination && *destination == *entry.symlink;
  }
  if (entry.sha256) {
    std::optional<FileHandle> file = ContainedFile::openRegularFile(engine, path, error);
    if (!file) return false;
    try {
      // A digest in uppercase hex in the manifest wouldn't match. Read failures are turned into a
      // mismatch below, which keeps the check from throwing them.
      return digestOf(*file, path) == *entry.sha256;
    } catch (const fs::filesystem_error&) {
      return false;
    }
  }
  // Nothing to check it against.
  return false;
}

void RuntimeFolder::verify(const fs::path& engine, std::string_view version,
                           const ProgressCallback& progress, std::stop_token stop) {
  const FileHandle held = openEngine(engine);
  if (!held) throw RuntimeManifest::fileListMissing();
  verify(held, version, progress, stop);
}

void RuntimeFolder::verify(const FileHandle& engine, std::string_view version,
                           const ProgressCallback& progress, std::stop_token stop) {
  FileList list = fileList(engine, version);
  std::size_t checked = 0;
  for (const auto& [path, entry] : list) {
    if (stop.stop_requested()) throw CancellationError();
    if (!checkEntry(path, entry, engine)) throw RuntimeManifest::entryFailed(path, entry);
    ++checked;
    // With an interval of 100 and 250 files, this reports 0.4 and 0.8. The end is reported as 1.0
    // only when the file count is a multiple of the interval, so callers can't wait for it.
    if (checked % RuntimeManifest::progressInterval == 0 && progress) {
      progress(localized("Verifying the engine", "An engine's preparation step"),
               static_cast<double>(checked) / static_cast<double>(list.size()));
    }
  }
}

bool RuntimeFolder::quickCheck(const fs::path& engine, std::string_view version,
                               std::size_t sample) {
  const FileHandle held = openEngine(engine);
  if (!held) return false;
  FileList list;
  try {
    list = fileList(held, version);
  } catch (const OmbrelError&) {
    return false;
  }
  std::vector<const FileList::value_type*> entries;
  entries.reserve(list.size());
  // Pointers are shuffled instead of the entries, which avoids copying them. They point into list,
  // which must stay unchanged until the loop below is done.
  for (const auto& entry : list) entries.push_back(&entry);
  std::random_device source;
  std::mt19937_64 generator(source());
  std::shuffle(entries.begin(), entries.end(), generator);
  // A sample larger than the list checks every entry; a sample of zero or an empty list checks
  // nothing and gives true.
  std::size_t count = std::min(sample, entries.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (!checkEntry(entries[i]->first, entries[i]->second, held)) return false;
  }
  return true;
}

bool RuntimeFolder::isIntact(const fs::path& engine, std::string_view version) {
  // The stamp is taken before the check. If runtime.json is replaced while files are read, the
  // result is stored under the old stamp and the next call checks again.
  std::optional<FileStamp> stamp = FileStamp::of(RuntimeManifest::file(engine));
  if (!stamp) return false;
  std::string key = engine.string() + "|" + std::string(version);
  IntactMemo& memo = intactMemo();
  {
    // The lock ends with this block, before the slow file reads. Two threads may therefore check
    // the same engine at once, and the later result replaces the earlier one.
    std::scoped_lock lock(memo.lock);
    auto found = memo.entries.find(key);
    if (found != memo.entries.end() && found->second.first == *stamp) return found->second.second;
  }
  bool intact = quickCheck(engine, version, RuntimeManifest::quickSample);
  std::scoped_lock lock(memo.lock);
  // Failures are remembered too, so a false answer also holds until runtime.json's stamp changes.
  memo.entries.insert_or_assign(key, std::make_pair(*stamp, intact));
  return intact;
}

void RuntimeFolder::resetIntactMemoForTesting() {
  IntactMemo& memo = intactMemo();
  std::scoped_lock lock(memo.lock);
  memo.entries.clear();
}

std::optional<std::vector<std::string>> RuntimeFolder::extraFiles(const fs::path& engine,
                                                                  std::string_view version) {
  FileList list;
  try {
    list = fileList(engine, version);
  } catch (const OmbrelError&) {
    return std::nullopt;
  }
  std::error_code error;
  // by-path: an engine's tree
  fs::recursive_directory_iterator walk(engine, fs::directory_options::none, error);
  if (error) return std::nullopt;
  std::vector<std::string> extra;
  for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
    if (error) return std::nullopt;
    std::error_code typeError;
    // is_directory() follows links, so a link to a folder would pass as one. The second test keeps
    // it from being skipped; the walk doesn't descend into it, and it is reported unless the
    // manifest declares it.
    if (walk->is_directory(typeError) && !walk->is_symlink(typeError)) continue;
    // For the engine "/r/1.2", the item "/r/1.2/bin/x" becomes "bin/x", the form of the manifest's
    // keys. A runtime.json in a subfolder keeps its folder part and so isn't exempted below.
    std::string relative = walk->path().lexically_relative(engine).generic_string();
    if (relative == RuntimeManifest::fileName || list.count(relative) != 0) continue;
    extra.push_back(std::move(relative));
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop as a
  // finished walk would. This test tells the two apart, so a partial list isn't returned as
  // complete.
  if (error) return std::nullopt;
  return extra;
}

int RuntimeFolder::clearQuarantine(const fs::path& folder) { return Quarantine::clear(folder); }

int RuntimeFolder::clearQuarantine(const FileHandle& folder) { return Quarantine::clear(folder); }

}  // namespace ombrel
