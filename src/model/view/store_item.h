// One store's row: where its client stands and what keeps it from being set up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "base/enum_text.h"
#include "base/hashing.h"
#include "base/issue_code.h"
#include "core/store.h"

namespace ombrel {

struct StoreItem {
  struct State {
    struct NotSetUp {
      bool operator==(const NotSetUp&) const = default;
    };
    // The id of the activity that sets it up.
    struct SettingUp {
      std::string activityID{};
      bool operator==(const SettingUp&) const = default;
    };
    // Set up, its client not running.
    struct Ready {
      bool operator==(const Ready&) const = default;
    };
    // Its client runs.
    struct Open {
      bool operator==(const Open&) const = default;
    };
    // The id of the issue that stands in the way.
    struct NeedsAttention {
      std::string issueID{};
      bool operator==(const NeedsAttention&) const = default;
    };
    std::variant<NotSetUp, SettingUp, Ready, Open, NeedsAttention> value{NotSetUp{}};

    static State notSetUp() { return {NotSetUp{}}; }
    static State settingUp(std::string activityID) { return {SettingUp{std::move(activityID)}}; }
    static State ready() { return {Ready{}}; }
    static State open() { return {Open{}}; }
    static State needsAttention(std::string issueID) {
      return {NeedsAttention{std::move(issueID)}};
    }

    template <class Case>
    bool is() const {
      return std::holds_alternative<Case>(value);
    }

    bool operator==(const State&) const = default;
  };

  Store store = Store::steam;
  State state{};
  std::optional<std::string> signInNote{};
  // Signing in to the store is not possible at the moment.
  bool signInBlocked = false;
  // What keeps the store from being set up; none when nothing does.
  std::optional<IssueCode> setUpBlockedBy{};

  // The store's raw value, "steam" for Steam.
  std::string id() const { return std::string(rawValue(store)); }

  bool operator==(const StoreItem&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::StoreItem::State> {
  std::size_t operator()(const ombrel::StoreItem::State& state) const noexcept {
    using State = ombrel::StoreItem::State;
    std::size_t payload = 0;
    if (const auto* setting = std::get_if<State::SettingUp>(&state.value))
      payload = ombrel::hashing::of(setting->activityID);
    else if (const auto* attention = std::get_if<State::NeedsAttention>(&state.value))
      payload = ombrel::hashing::of(attention->issueID);
    return ombrel::hashing::all(state.value.index(), payload);
  }
};

template <>
struct std::hash<ombrel::StoreItem> {
  std::size_t operator()(const ombrel::StoreItem& item) const noexcept {
    return ombrel::hashing::all(item.store, item.state, item.signInNote, item.signInBlocked,
                                item.setUpBlockedBy);
  }
};
