// A key-value store of the player's choices: the live preferences file, or memory for demo
// scenes and tests. Values are JSON values; an absent value is a key that holds nothing.
#pragma once

#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ombrel {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  // The value stored under the key; none when the key holds nothing.
  virtual std::optional<nlohmann::json> object(const std::string& key) const = 0;
  // Stores the value under the key, or removes the key when the value is absent.
  virtual void set(const std::optional<nlohmann::json>& value, const std::string& key) = 0;
  // Why the last write failed; none while the values are saved.
  virtual std::exception_ptr saveFailure() const { return nullptr; }
  // Writes the values again after a failed write.
  virtual void saveAgain() {}
};

// Keeps its values for the life of the object; nothing reaches a file.
class MemoryPreferenceStore final : public PreferenceStore {
 public:
  explicit MemoryPreferenceStore(std::map<std::string, nlohmann::json> values = {})
      : values_(std::move(values)) {}

  std::optional<nlohmann::json> object(const std::string& key) const override {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  void set(const std::optional<nlohmann::json>& value, const std::string& key) override {
    if (value) {
      values_[key] = *value;
    } else {
      values_.erase(key);
    }
  }
  const std::map<std::string, nlohmann::json>& values() const { return values_; }

 private:
  std::map<std::string, nlohmann::json> values_;
};

}  // namespace ombrel
