// The Clips section of the settings window: the switch, what clips do now, the length, the
// quality, the Save Clip shortcut with its recorder, and the folder. Drawn from plain values;
// every change goes to the clips controller through the actions the app or a scene gives.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;
class QLabel;
class QVBoxLayout;

namespace ombrel {

class QuietButton;

struct ClipsSectionState {
  enum class Status { none, access, recording, failed };
  bool enabled = false;
  bool demo = false;
  // Why clips can't be switched on here (a Wayland session); the switch is off and dimmed.
  std::optional<std::string> unsupported;
  std::string enableDetail;
  Status status = Status::none;
  std::string statusTitle;
  std::optional<std::string> statusLine;
  std::vector<std::string> lengths;
  int length = 0;
  std::vector<std::string> qualities;
  int quality = 0;
  std::string qualityDetail;
  // The shortcut as symbols and as words, and whether it is the default.
  std::string shortcut;
  std::string shortcutSpoken;
  bool shortcutIsDefault = true;
  std::string shortcutNote;
  std::string folder;
  std::string footer;
  // "first", "denied" or "revoked" while the access sheet is to be shown.
  std::optional<std::string> explainer;
  bool operator==(const ClipsSectionState&) const = default;
};

struct ClipsSectionActions {
  std::function<void(bool)> setEnabled;
  std::function<void(int)> setLength;
  std::function<void(int)> setQuality;
  // Offers a shortcut by its stored key code and modifier bits; the refusal's sentence, or
  // none when it was taken.
  std::function<std::optional<std::string>(std::uint32_t, std::uint32_t)> chooseHotkey;
  std::function<void()> resetHotkey;
  std::function<void()> chooseFolder;
  std::function<void()> showClips;
  std::function<void()> fixAccess;
  std::function<void()> refresh;
  std::function<void()> proceed;
  std::function<void()> cancelExplainer;
};

// A button showing the shortcut; clicked, it takes the next key press as the new one.
class ClipHotkeyRecorder : public QWidget {
 public:
  ClipHotkeyRecorder(std::string shortcut, std::string spoken, bool isDefault,
                     ClipsSectionActions actions, QWidget* parent = nullptr);
  ~ClipHotkeyRecorder() override;
  bool recording() const { return recording_; }
  const std::optional<std::string>& problem() const { return problem_; }
  // The stored key code and modifier bits of a key press; none for a key the table lacks.
  static std::optional<std::pair<std::uint32_t, std::uint32_t>> candidate(const QKeyEvent& event);
  void toggleRecording();
  void stop();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void show();
  std::string shortcut_;
  std::string spoken_;
  bool isDefault_;
  ClipsSectionActions actions_;
  bool recording_ = false;
  std::optional<std::string> problem_;
  QuietButton* button_ = nullptr;
  QuietButton* reset_ = nullptr;
  QLabel* problemText_ = nullptr;
};

class ClipsSettingsSection : public QWidget {
 public:
  // `read` gives the values now; `observe` hands over the call the section wants after every
  // change of them and answers how to take it back, which the section does when it goes.
  using Observe = std::function<std::function<void()>(std::function<void()>)>;
  ClipsSettingsSection(std::function<ClipsSectionState()> read, Observe observe,
                       ClipsSectionActions actions, QWidget* parent = nullptr);
  ~ClipsSettingsSection() override;
  const ClipsSectionState& state() const { return state_; }
  // Builds the rows again when the values changed.
  void update();
  ClipHotkeyRecorder* recorder() const { return recorder_; }
  // The footer for a memory text: what clips hold, after the memory they use while on.
  static std::string footer(bool enabled, const std::string& memoryText);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  std::function<ClipsSectionState()> read_;
  std::function<void()> unobserve_;
  ClipsSectionActions actions_;
  ClipsSectionState state_;
  bool built_ = false;
  QVBoxLayout* layout_ = nullptr;
  QWidget* body_ = nullptr;
  ClipHotkeyRecorder* recorder_ = nullptr;
  QPointer<QWidget> sheet_;
};

}  // namespace ombrel
