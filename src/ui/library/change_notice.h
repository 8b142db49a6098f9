// The change notice of a window's state objects: every assignment of an observed field tells
// the observers which field it was, after the new value is stored. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ombrel {

template <class Field>
class ChangeNotice {
 public:
  using Observer = std::function<void(Field)>;
  // Observing ends when the last copy of the handle is dropped.
  using Handle = std::shared_ptr<const Observer>;

  [[nodiscard]] Handle observe(Observer observer) {
    Handle handle = std::make_shared<const Observer>(std::move(observer));
    observers_.push_back(handle);
    return handle;
  }

  void announce(Field field) {
    ++version_;
    // A copy, so that observers may start or end observing while they are told.
    const std::vector<std::weak_ptr<const Observer>> told = observers_;
    for (const auto& weak : told) {
      if (const Handle observer = weak.lock()) (*observer)(field);
    }
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  }

  // Goes up by one with every notice.
  std::uint64_t version() const { return version_; }

 private:
  std::vector<std::weak_ptr<const Observer>> observers_;
  std::uint64_t version_ = 0;
};

}  // namespace ombrel
