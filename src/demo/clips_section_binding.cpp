/*
 * Turns a clips controller into the plain values a settings section shows and the callbacks it
 * runs. Values flow out through state, which builds a fresh snapshot from the controller, its
 * preferences and its status on each call. Changes flow back through the closures made by actions,
 * and section joins both with a change subscription. The closures hold the controller weakly and
 * lock it just for the length of a call, so the section never keeps it alive and may outlive it.
 */
#include "demo/clips_section_binding.h"

#include <QFileDialog>
#include <QPointer>

#include "clips/clip_naming.h"
#include "core/localizer.h"

namespace ombrel::ClipsSectionBinding {

namespace {

// Gives each text the same context string for the localizer. The values must follow the order of
// the %@ marks in the English text.
std::string words(std::string_view english, std::vector<std::string> values = {}) {
  return localized(english, "The clips settings", values);
}

// The result is a position in allClipLengths, the same list setLength indexes. A length that is
// not listed falls back to 1, the second entry.
int indexOf(ClipLength length) {
  for (std::size_t i = 0; i < allClipLengths.size(); ++i) {
    if (allClipLengths[i] == length) return static_cast<int>(i);
  }
  return 1;
}

}  // namespace

ClipsSectionState state(const Clips& clips, bool demo) {
  const ClipsPreferences& preferences = clips.preferences();
  const ClipHotkey& hotkey = preferences.hotkey();
  ClipsSectionState result;
  result.enabled = preferences.enabled();
  result.demo = demo;
  result.enableDetail = words(
      "Keeps the last %@ of the game you’re playing. Press %@ to save them as a video. Nothing is "
      "written to disk until then.",
      {title(preferences.length()), hotkey.symbols()});
  // This has to run after the preferences are read and before the footer is made, because it
  // replaces enabled and enableDetail and the footer is worded from result.enabled.
  if (clips.unsupported()) {
    // Off and not to be switched on on this desktop; the stored choice stays as it was.
    result.enabled = false;
    result.unsupported = clips.unsupported();
    result.enableDetail = *clips.unsupported();
  }
  const ClipsStatus& status = clips.status();
  switch (status.kind) {
    case ClipsStatus::Kind::needsAccess:
      result.status = ClipsSectionState::Status::access;
      result.statusTitle = status.access == ClipsAccess::revoked
                               ? words("Screen recording was turned off")
                               : words("Screen recording is off");
      result.statusLine = status.text();
      break;
    case ClipsStatus::Kind::recording:
    // Saving shares the recording look, so the section does not change while a clip is being
    // written.
    case ClipsStatus::Kind::saving:
      result.status = ClipsSectionState::Status::recording;
      result.statusTitle = words("Keeping the last %@ of %@.", {title(preferences.length()), status.game});
      result.statusLine = words("Press %@ to save them.", {hotkey.symbols()});
      break;
    case ClipsStatus::Kind::failed:
      result.status = ClipsSectionState::Status::failed;
      result.statusTitle = status.message;
      break;
    // Other kinds leave the status fields at the defaults of ClipsSectionState.
    default:
      break;
  }
  // Titles are pushed in the order of allClipLengths, so a picked row can go back to setLength as
  // an index. The qualities below keep the order of allCases in the same way.
  for (const ClipLength length : allClipLengths) result.lengths.push_back(title(length));
  result.length = indexOf(preferences.length());
  for (const ClipQuality quality : allCases<ClipQuality>()) {
    result.qualities.push_back(ClipQualities::title(quality));
  }
  result.quality = ClipQualities::index(preferences.quality());
  result.qualityDetail = ClipQualities::detail(preferences.quality(), preferences.length());
  result.shortcut = hotkey.symbols();
  result.shortcutSpoken = hotkey.spokenName();
  result.shortcutIsDefault = hotkey == ClipHotkey::defaultHotkey();
  // A missing display is checked first, so its note wins when the shortcut is also reported as
  // taken.
  if (clips.hotkeyNeedsDisplay()) {
    result.shortcutNote = words("The shortcut needs an X11 display, and none can be reached.");
  } else if (clips.hotkeyTaken()) {
    result.shortcutNote =
        words("Another app uses this shortcut. Pick another, or use Save Clip in the Game menu.");
  } else {
    result.shortcutNote = words("Works while a game plays. The Game menu has Save Clip too.");
  }
  result.folder = ClipNaming::displayPath(preferences.folderURL());
  result.footer = ClipsSettingsSection::footer(result.enabled, ClipMemory::text(preferences.memoryBytes()));
  if (clips.explainer()) result.explainer = clips.explainer()->id();
  return result;
}

ClipsSectionActions actions(const std::shared_ptr<Clips>& clips, QWidget* over) {
  std::weak_ptr<Clips> weak = clips;
  // Wraps a piece of work so that it runs only if the controller still exists. The generic
  // argument pack lets one wrapper serve callbacks with no argument, a bool or an index, and the
  // locked pointer keeps the controller alive until the work returns.
  const auto call = [weak](auto work) {
    return [weak, work](auto... arguments) {
      if (auto held = weak.lock()) work(*held, arguments...);
    };
  };
  ClipsSectionActions result;
  result.setEnabled = call([](Clips& c, bool on) { c.setEnabled(on); });
  result.setLength = call([](Clips& c, int index) {
    // An index outside the list, such as -1 or the list's own size, is ignored and the stored
    // length stays.
    if (index >= 0 && index < static_cast<int>(allClipLengths.size())) {
      c.setLength(allClipLengths[static_cast<std::size_t>(index)]);
    }
  });
  result.setQuality = call([](Clips& c, int index) {
    const auto& qualities = allCases<ClipQuality>();
    if (index >= 0 && index < static_cast<int>(qualities.size())) {
      c.setQuality(qualities[static_cast<std::size_t>(index)]);
    }
  });
  // Returns the text to show when the shortcut is refused, or nullopt when it was accepted. The
  // candidate is checked by itself first, so a bad one never reaches the controller.
  result.chooseHotkey = [weak](std::uint32_t key, std::uint32_t modifiers) -> std::optional<std::string> {
    const ClipHotkey candidate(key, modifiers);
    if (candidate.problem()) return candidate.refusal();
    auto held = weak.lock();
    if (!held) return candidate.takenText();
    // Copied before setHotkey replaces it, since the rollback below needs the old value.
    const ClipHotkey before = held->preferences().hotkey();
    if (!held->setHotkey(candidate)) return candidate.refusal();
    // While clips run the shortcut is grabbed at once: one the X server refused is taken back.
    if (held->hotkeyTaken() && !(candidate == before)) {
      held->setHotkey(before);
      return candidate.takenText();
    }
    return std::nullopt;
  };
  result.resetHotkey = call([](Clips& c) { c.setHotkey(ClipHotkey::defaultHotkey()); });
  // Becomes null if the widget is destroyed first; the dialog then opens without a parent instead
  // of using a dangling pointer.
  QPointer<QWidget> parent(over);
  result.chooseFolder = [weak, parent] {
    // The lock is held while the modal dialog runs its own event loop, so the controller cannot
    // disappear before the folder is set.
    auto held = weak.lock();
    if (!held || !held->isLive()) return;
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, QString::fromStdString(words("Choose where clips are saved. Each game gets its own "
                                             "folder in it.")),
        QString::fromStdString(held->preferences().folderURL().string()), QFileDialog::ShowDirsOnly);
    // Cancelling the dialog gives an empty string, which leaves the folder unchanged.
    if (!chosen.isEmpty()) held->setFolder(std::filesystem::path(chosen.toStdString()));
  };
  result.showClips = call([](Clips& c) { c.showClips(); });
  result.fixAccess = call([](Clips& c) { c.fixAccess(); });
  result.refresh = call([](Clips& c) { c.refresh(); });
  result.proceed = call([](Clips& c) { c.proceed(); });
  result.cancelExplainer = call([](Clips& c) { c.cancelExplainer(); });
  return result;
}

// Returns null for a null controller, so callers must check the result before using it.
ClipsSettingsSection* section(const std::shared_ptr<Clips>& clips, bool demo, QWidget* parent) {
  if (!clips) return nullptr;
  std::weak_ptr<Clips> weak = clips;
  auto* made = new ClipsSettingsSection(
      [weak, demo] {
        auto held = weak.lock();
        return held ? state(*held, demo) : ClipsSectionState{};
      },
      [weak](std::function<void()> changed) -> std::function<void()> {
        auto held = weak.lock();
        if (!held) return {};
        const int id = held->observe(std::move(changed));
        return [weak, id] {
          if (auto again = weak.lock()) again->unobserve(id);
        };
      },
      actions(clips, parent), parent);
  return made;
}

}  // namespace ombrel::ClipsSectionBinding
