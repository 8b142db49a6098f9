// A published field of the model: every assignment and every change in place first sends
// the model's change notice, then stores the value (also an equal one), then hands the new
// value to the field's subscribers. Callers that must not cause a notice compare first.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ombrel {

template <class T>
class Published {
 public:
  using Notice = std::function<void()>;

  explicit Published(const Notice* notice, T value = T{})
      : notice_(notice), value_(std::move(value)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  // Counts the sets and changes: an equal count means the value is the one seen before.
  std::uint64_t changes() const { return changes_; }

  void set(T value) {
    announce();
    ++changes_;
    value_ = std::move(value);
    tell();
  }

  template <class Change>
  void modify(Change&& change) {
    announce();
    ++changes_;
    std::forward<Change>(change)(value_);
    tell();
  }

  // Called with each new value, after it is stored; kept as long as the field lives.
  void subscribe(std::function<void(const T&)> subscriber) {
    subscribers_.push_back(std::move(subscriber));
  }

 private:
  void announce() const {
    if (notice_ && *notice_) (*notice_)();
  }
  void tell() const {
    for (const auto& subscriber : subscribers_) subscriber(value_);
  }

  const Notice* notice_;
  T value_;
  std::uint64_t changes_ = 0;
  std::vector<std::function<void(const T&)>> subscribers_;
};

}  // namespace ombrel
