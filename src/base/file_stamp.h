// File stamps: a cheap description of a file's current version, and caches that work a
// value out again only when the stamps it was keyed by change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {

struct FileStamp {
  std::int64_t seconds = 0;      // modification time, whole seconds since 1970
  std::int64_t nanoseconds = 0;  // and its nanoseconds
  std::int64_t size = 0;
  std::uint64_t file = 0;           // serial number (inode): a file replaced by a rename differs
  std::int64_t changedSeconds = 0;  // status change time: catches changes that keep the mtime
  std::int64_t changedNanoseconds = 0;

  // The stamp of the file at path, following symbolic links; nullopt when it can't be
  // examined (missing, dangling link, no permission).
  static std::optional<FileStamp> of(const std::filesystem::path& path);

  bool operator==(const FileStamp&) const = default;
};

// Holds one value under one key; a different key replaces it. Shared between threads:
// the computation runs outside the lock, so two callers that miss together both compute
// and the later store wins.
template <typename Key, typename Value>
class StampedCache {
 public:
  struct Stats {
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    bool operator==(const Stats&) const = default;
  };

  StampedCache() = default;
  StampedCache(const StampedCache&) = delete;
  StampedCache& operator=(const StampedCache&) = delete;

  // The value held for key, or compute()'s result stored under key. An exception from
  // compute passes on and leaves the held pair as it was.
  template <typename Compute>
  Value value(const Key& key, Compute&& compute) {
    {
      std::scoped_lock lock(mutex_);
      if (held_ && held_->first == key) {
        ++stats_.hits;
        return held_->second;
      }
      ++stats_.misses;
    }
    Value computed = std::invoke(std::forward<Compute>(compute));
    std::scoped_lock lock(mutex_);
    held_.emplace(key, computed);
    return computed;
  }

  Stats stats() const {
    std::scoped_lock lock(mutex_);
    return stats_;
  }

 private:
  // Guards held_ and stats_.
  mutable std::mutex mutex_;
  std::optional<std::pair<Key, Value>> held_;
  Stats stats_;
};

// A folder's entry names, read again only when the folder's own stamp changes (entries
// added, removed or renamed), plus fresh stamps of every entry. One instance per folder:
// the held listing is matched by stamp, not by path.
class FolderListing {
 public:
  struct Listing {
    std::optional<FileStamp> stamp;
    std::vector<std::string> names;  // by Unicode scalar values of their NFC forms
    bool operator==(const Listing&) const = default;
  };
  struct Stamps {
    std::optional<FileStamp> stamp;
    std::map<std::string, std::optional<FileStamp>> entries;
    bool operator==(const Stamps&) const = default;
  };

  FolderListing() = default;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // Every entry but "." and "..", hidden ones included; an unreadable folder lists nothing.
  Listing listing(const std::filesystem::path& folder);

  // The listing's names, each mapped to the stamp of folder/name, or of
  // folder/name/subPath when a sub-path is given (nullopt where that is missing).
  Stamps stamps(const std::filesystem::path& folder,
                const std::optional<std::string>& subPath = std::nullopt);

 private:
  // Guards held_.
  std::mutex mutex_;
  std::optional<Listing> held_;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::FileStamp> {
  std::size_t operator()(const ombrel::FileStamp& stamp) const noexcept;
};
