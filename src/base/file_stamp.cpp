/*
 * Turns a file's stat record into a value that can be compared and hashed, and uses a folder's own
 * stamp to decide whether its sorted names must be read again. stamps() builds on listing(), then
 * examines each entry afresh, since a change inside a file leaves the folder's stamp alone. The
 * mutex covers just the held listing; disk reads run outside it, so threads that miss together
 * each read and the last store stays.
 */
#include "base/file_stamp.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "base/own_folders.h"
#include "base/unicode.h"

namespace ombrel {

namespace {

std::vector<std::string> readNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // The data root's folders (the engines, the feeds' history) through their held handle: a
  // link in the folder's place is refused, never listed through.
  std::error_code error;
  const std::optional<FileHandle> held = Paths::heldFolder(folder, OwnFile::Create::no, error);
  if (!held) return names;
  for (OwnFile::FolderEntry& entry : OwnFile::entries(*held))
    names.push_back(std::move(entry.name));
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  // Canonically equivalent names share one NFC form, and UTF-8 sorts in scalar order.
  for (auto& name : names) {
    keyed.emplace_back(Unicode::normalized(name, Unicode::NormalForm::nfc), std::move(name));
  }
  // Pairs compare by key first, then by raw name, so two names with one NFC form still get a fixed
  // order.
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
  return names;
}

}  // namespace

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{
      .seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec),
      .nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec),
      .size = static_cast<std::int64_t>(info.st_size),
      .file = static_cast<std::uint64_t>(info.st_ino),
      .changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec),
      .changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec),
  };
}

FolderListing::Listing FolderListing::listing(const std::filesystem::path& folder) {
  // Taken before the names are read: if a change moves the folder's stamp during the read, the
  // listing keeps the older one, and the next call reads again.
  std::optional<FileStamp> stamp = FileStamp::of(folder);
  {
    std::scoped_lock lock(mutex_);
    if (held_ && held_->stamp == stamp) return *held_;
  }
  Listing fresh{stamp, readNames(folder)};
  std::scoped_lock lock(mutex_);
  held_ = fresh;
  return fresh;
}

FolderListing::Stamps FolderListing::stamps(const std::filesystem::path& folder,
                                            const std::optional<std::string>& subPath) {
  Listing current = listing(folder);
  Stamps result{current.stamp, {}};
  for (const std::string& name : current.names) {
    // Plain joins: an absolute-looking sub-path must not replace the folder.
    std::string path = folder.string() + "/" + name;
    // With folder "/data", name "a" and sub-path "/b" this gives "/data/a//b"; path's own join
    // operator would give "/b".
    if (subPath) path += "/" + *subPath;
    result.entries.emplace(name, FileStamp::of(path));
  }
  return result;
}

}  // namespace ombrel

std::size_t std::hash<ombrel::FileStamp>::operator()(
    const ombrel::FileStamp& stamp) const noexcept {
  std::size_t seed = 0;
  auto mix = [&seed](auto value) {
    seed ^= std::hash<decltype(value)>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  // The same six fields that operator== compares, so equal stamps hash equal.
  mix(stamp.seconds);
  mix(stamp.nanoseconds);
  mix(stamp.size);
  mix(stamp.file);
  mix(stamp.changedSeconds);
  mix(stamp.changedNanoseconds);
  return seed;
}
