// The holder behind every `shared` instance: a default made on first use, replaceable where
// the app is assembled, and overridden in tests by a scope that puts the previous instance
// back when it ends. Lives in the lowest folder because the platform's own services use it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace ombrel {

template <class T>
class Shared {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;

  // `makeDefault` runs at most once per reset, on the first get() that finds no instance.
  explicit Shared(Factory makeDefault) : makeDefault_(std::move(makeDefault)) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // Safe from any thread; never null once a default exists.
  std::shared_ptr<T> get() const {
    std::scoped_lock lock(lock_);
    if (!current_ && makeDefault_) {
      current_ = makeDefault_();
      made_ = current_;
    }
    return current_;
  }

  // Drops the instance made by default, so the next get() makes it again; an instance that
  // was set or put in place stays.
  void dropDefault() {
    std::shared_ptr<T> dropped;
    {
      std::scoped_lock lock(lock_);
      if (!current_ || made_.lock() != current_) return;
      dropped = std::move(current_);
      made_.reset();
    }
    // Ends outside the lock, so its destructor may reach the holder.
  }

  // Replaces the instance; nullptr brings the default back on the next get().
  void set(std::shared_ptr<T> instance) {
    std::scoped_lock lock(lock_);
    current_ = std::move(instance);
  }

  // Puts `instance` in place for the life of the returned scope, then restores what was
  // there before it (the default included).
  class [[nodiscard]] Override {
   public:
    Override(Shared& holder, std::shared_ptr<T> instance) : holder_(&holder) {
      std::scoped_lock lock(holder.lock_);
      previous_ = std::exchange(holder.current_, std::move(instance));
    }
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;
    ~Override() {
      std::scoped_lock lock(holder_->lock_);
      holder_->current_ = std::move(previous_);
    }

   private:
    Shared* holder_;
    std::shared_ptr<T> previous_;
  };

  Override override(std::shared_ptr<T> instance) { return Override(*this, std::move(instance)); }

 private:
  Factory makeDefault_;
  // Guards current_.
  mutable std::mutex lock_;
  mutable std::shared_ptr<T> current_;
  // The last instance makeDefault_ made.
  mutable std::weak_ptr<T> made_;
};

}  // namespace ombrel
