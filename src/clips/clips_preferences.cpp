/*
 * Loads the clip settings from a store once, in the constructor, and answers from memory after
 * that. A missing or mistyped value leaves the member at its default. Each setter changes the
 * member, tells the observers and then writes to the store, so an observer should read the new
 * value through the getters: the store still holds the old one while it runs.
 */
#include "clips/clips_preferences.h"

#include <nlohmann/json.hpp>

#include "base/enum_text.h"
#include "clips/clip_naming.h"
#include "core/preference_store.h"

namespace ombrel {

namespace {

std::optional<bool> readBool(const PreferenceStore& store, const char* key) {
  const auto value = store.object(key);
  if (value && value->is_boolean()) return value->get<bool>();
  return std::nullopt;
}

// The JSON library counts unsigned numbers as integers too, so both forms are handled. An unsigned
// value above INT64_MAX is held at that limit, where a cast would turn 2^63 into a negative
// number. A floating value such as 30.0 is refused.
std::optional<std::int64_t> readInteger(const PreferenceStore& store, const char* key) {
  const auto value = store.object(key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(INT64_MAX)) return INT64_MAX;
    return static_cast<std::int64_t>(number);
  }
  return value->get<std::int64_t>();
}

std::optional<std::string> readText(const PreferenceStore& store, const char* key) {
  const auto value = store.object(key);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

}  // namespace

ClipsPreferences::ClipsPreferences(std::shared_ptr<PreferenceStore> store)
    : store_(store ? std::move(store) : std::make_shared<MemoryPreferenceStore>()) {
  const PreferenceStore& s = *store_;
  enabled_ = readBool(s, Key::enabled).value_or(false);
  asked_ = readBool(s, Key::screenRecordingAsked).value_or(false);
  had_ = readBool(s, Key::screenRecordingHad).value_or(false);
  // A number that matches no clip length ends up as s30, just like a missing one.
  if (const auto seconds = readInteger(s, Key::length)) {
    length_ = clipLengthFromSeconds(*seconds).value_or(ClipLength::s30);
  }
  if (const auto raw = readText(s, Key::quality)) {
    quality_ = enumFromRaw<ClipQuality>(*raw).value_or(ClipQuality::standard);
  }
  const auto key = readInteger(s, Key::hotkeyKey);
  const auto modifiers = readInteger(s, Key::hotkeyModifiers);
  // Both halves must be present and form a valid shortcut. Otherwise the default stays whole,
  // rather than mixing a stored key with default modifiers.
  if (key && modifiers) {
    const auto stored = ClipHotkey::fromStored(*key, *modifiers);
    if (stored && stored->isValid()) hotkey_ = *stored;
  }
  // An empty stored path counts as no choice, so folderURL falls back to the default folder.
  if (auto folder = readText(s, Key::folder); folder && !folder->empty()) {
    folderPath_ = std::move(folder);
  }
}

// There is no check for an unchanged value: assigning the same one again still notifies and
// writes, here and in the other setters.
void ClipsPreferences::setEnabled(bool value) {
  enabled_ = value;
  changed();
  store_->set(value, Key::enabled);
}

void ClipsPreferences::setLength(ClipLength value) {
  length_ = value;
  changed();
  store_->set(seconds(value), Key::length);
}

void ClipsPreferences::setQuality(ClipQuality value) {
  quality_ = value;
  changed();
  store_->set(std::string(rawValue(value)), Key::quality);
}

// One notification covers the key and the modifiers together, though they are stored under two
// keys.
void ClipsPreferences::setHotkey(const ClipHotkey& value) {
  hotkey_ = value;
  changed();
  store_->set(value.keyCode, Key::hotkeyKey);
  store_->set(value.modifiers, Key::hotkeyModifiers);
}

void ClipsPreferences::setFolderPath(std::optional<std::string> value) {
  folderPath_ = std::move(value);
  changed();
  if (folderPath_) {
    store_->set(*folderPath_, Key::folder);
  } else {
    store_->set(std::nullopt, Key::folder);
  }
}

void ClipsPreferences::setAskedScreenRecording(bool value) {
  asked_ = value;
  changed();
  store_->set(value, Key::screenRecordingAsked);
}

void ClipsPreferences::setHadScreenRecording(bool value) {
  had_ = value;
  changed();
  store_->set(value, Key::screenRecordingHad);
}

std::filesystem::path ClipsPreferences::folderURL() const {
  if (folderPath_) return std::filesystem::path(*folderPath_);
  return ClipNaming::defaultFolder();
}

std::int64_t ClipsPreferences::memoryBytes() const {
  return ClipMemory::memoryBytes(length_, quality_);
}

// Ids count up from 1 and aren't handed out again after unobserve, so a stale id removes nothing.
int ClipsPreferences::observe(std::function<void()> changed) {
  const int id = nextObserver_++;
  observers_.emplace_back(id, std::move(changed));
  return id;
}

void ClipsPreferences::unobserve(int id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void ClipsPreferences::changed() {
  // Works on a copy, because an observer may add or remove observers while it runs and that would
  // invalidate the loop. One removed during a round is still called in that round; one added waits
  // for the next change.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) {
    if (observer) observer();
  }
}

std::shared_ptr<ClipsPreferences> ClipsPreferences::shared() { return sharedHolder().get(); }

Shared<ClipsPreferences>& ClipsPreferences::sharedHolder() {
  static Shared<ClipsPreferences> holder(
      [] { return std::make_shared<ClipsPreferences>(std::make_shared<MemoryPreferenceStore>()); });
  return holder;
}

}  // namespace ombrel
