/*
 * Shows the clips settings as a picture of one state value and rebuilds it when that value
 * changes. The section reads the state through a function, compares it with the one on show, and
 * on a difference throws the body away and makes a new one. Controls don't alter the state here;
 * they call the given actions, and a change comes back through the observer. The shortcut recorder
 * keeps a little state of its own, and while it records it filters the key presses of the whole
 * application. The same rebuild also puts up or takes down the explainer sheet.
 */
#include "ui/settings/clips_settings_section.h"

#include <X11/keysym.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/app_phrase.h"
#include "core/localizer.h"
#include "platform/key_positions.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/tokens.h"
#include "ui/settings/clips_access_sheet.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

namespace {

// One shared translation context for the section and the recorder; the values fill the %@ marks.
std::string words(std::string_view english, std::vector<std::string> values = {}) {
  return localized(english, "The clips settings", values);
}

// Each is a single bit of its own, so a set of held keys is their sum: control with option is
// 0x1000 + 0x800 = 0x1800.
constexpr std::uint32_t control = 0x1000, option = 0x800, shift = 0x200, command = 0x100;

// The X keysym of a key press, also for one made without a native key (tests, the offscreen
// platform).
std::optional<std::uint32_t> keysymOf(const QKeyEvent& event) {
  // The native value wins when there is one, so the mapping below serves only events without it.
  if (event.nativeVirtualKey() != 0) return event.nativeVirtualKey();
  const int key = event.key();
  // Counts from the first letter: Key_C is two past Key_A, which gives XK_c. The result is the
  // lower-case keysym even with Shift held, as Shift is reported apart, among the modifiers.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(XK_a + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint32_t>(XK_0 + (key - Qt::Key_0));
  // Relies on both ranges running without gaps: F5 is four past F1 in each.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F20) return static_cast<std::uint32_t>(XK_F1 + (key - Qt::Key_F1));
  // Keys with no common offset are listed one by one. Qt's key value doesn't tell left from right,
  // so a modifier key takes the left one's keysym. A key not listed gives none, and candidate()
  // then gives none too.
  switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Space: return XK_space;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_Shift: return XK_Shift_L;
    case Qt::Key_Control: return XK_Control_L;
    case Qt::Key_Alt: return XK_Alt_L;
    case Qt::Key_Meta: return XK_Super_L;
    default: return std::nullopt;
  }
}

}  // namespace

// Turns a key press into a key code and a set of modifier bits, or none when the key has no keysym
// or no known position. It doesn't judge the combination: a key pressed alone comes back with
// modifiers 0, and whether that will do is left to chooseHotkey. Ctrl+Alt+C gives the code of C
// with 0x1800.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ClipHotkeyRecorder::candidate(
    const QKeyEvent& event) {
  const auto keysym = keysymOf(event);
  if (!keysym) return std::nullopt;
  const auto keyCode = KeyPositions::keyCode(*keysym);
  if (!keyCode) return std::nullopt;
  std::uint32_t modifiers = 0;
  // Ctrl is Control, Alt is Option and Super (Qt's Meta on X11) is Command.
  if (event.modifiers() & Qt::ControlModifier) modifiers |= control;
  if (event.modifiers() & Qt::AltModifier) modifiers |= option;
  if (event.modifiers() & Qt::ShiftModifier) modifiers |= shift;
  if (event.modifiers() & Qt::MetaModifier) modifiers |= command;
  return std::pair{*keyCode, modifiers};
}

// Takes the shortcut twice, once as shown on the button and once as spoken by a screen reader.
// Neither is changed by recording or by Reset; a new shortcut shows when the section builds a new
// recorder.
ClipHotkeyRecorder::ClipHotkeyRecorder(std::string shortcut, std::string spoken, bool isDefault,
                                       ClipsSectionActions actions, QWidget* parent)
    : QWidget(parent), shortcut_(std::move(shortcut)), spoken_(std::move(spoken)),
      isDefault_(isDefault), actions_(std::move(actions)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::xxs));
  auto* row = new QHBoxLayout();
  row->setSpacing(static_cast<int>(Space::xs));
  QuietButtonStyle style;
  style.height = 28;
  reset_ = new QuietButton(QString::fromStdString(words("Reset")), style, this);
  reset_->setObjectName("clipsHotkeyReset");
  button_ = new QuietButton(QString::fromStdString(shortcut_), style, this);
  button_->setObjectName("clipsHotkeyRecorder");
  button_->setMinimumWidth(92);
  row->addStretch(1);
  row->addWidget(reset_);
  row->addWidget(button_);
  column->addLayout(row);
  problemText_ = new QLabel(this);
  problemText_->setObjectName("clipsHotkeyProblem");
  // The text can come from the chooseHotkey action, so it is kept from being read as markup.
  problemText_->setTextFormat(Qt::PlainText);
  problemText_->setWordWrap(true);
  problemText_->setFont(qFont(FontToken{12, FontWeight::regular, FontDesign::standard}));
  QPalette caution = problemText_->palette();
  caution.setColor(QPalette::WindowText, qColor(Color::foil));
  problemText_->setPalette(caution);
  problemText_->setAlignment(Qt::AlignRight);
  column->addWidget(problemText_);
  QObject::connect(button_, &QAbstractButton::clicked, this, [this] { toggleRecording(); });
  QObject::connect(reset_, &QAbstractButton::clicked, this, [this] {
    if (actions_.resetHotkey) actions_.resetHotkey();
  });
  show();
}

// Runs before the base class deletes the children, so the button and labels that stop() refreshes
// still exist.
ClipHotkeyRecorder::~ClipHotkeyRecorder() { stop(); }

// Brings the button, Reset and the problem line in step with the fields. It hides QWidget::show(),
// so a call on a recorder refreshes it and doesn't make it visible. Every change of recording_ or
// problem_ has to be followed by this.
void ClipHotkeyRecorder::show() {
  button_->setText(QString::fromStdString(recording_ ? words("Type a Shortcut") : shortcut_));
  button_->setAccessibleName(QString::fromStdString(
      recording_ ? words("Type a shortcut") : words("Save Clip shortcut, %@", {spoken_})));
  button_->setAccessibleDescription(QString::fromStdString(words("Click, then press the keys you want.")));
  // Reset has nothing to do for the default shortcut, and is out of the way while keys are being
  // recorded.
  reset_->setVisible(!recording_ && !isDefault_);
  problemText_->setVisible(problem_.has_value());
  problemText_->setText(QString::fromStdString(problem_.value_or("")));
}

void ClipHotkeyRecorder::toggleRecording() {
  // Remembered first because stop() clears it; without this a second click would start again
  // instead of cancelling.
  const bool was = recording_;
  stop();
  if (!was) {
    problem_.reset();
    recording_ = true;
    // Installed on the application, so keys are caught wherever the focus is, not just on the
    // button.
    qApp->installEventFilter(this);
  }
  show();
}

// Can be called at any time, also when nothing is being recorded. It leaves problem_ alone, so a
// refusal stays readable after the player gives up.
void ClipHotkeyRecorder::stop() {
  if (recording_) qApp->removeEventFilter(this);
  recording_ = false;
  if (button_) show();
}

// A hidden recorder must not go on swallowing the application's key presses.
void ClipHotkeyRecorder::hideEvent(QHideEvent* event) {
  stop();
  QWidget::hideEvent(event);
}

// Handles one key press while recording. Returning true keeps the press from its widget, so Tab
// doesn't move the focus and Space doesn't click the button. Other events, key releases among
// them, pass through.
bool ClipHotkeyRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (!recording_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // Leaves out flags such as the keypad's, which say where a key is rather than what is held.
  const Qt::KeyboardModifiers held =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Escape alone cancels; with a modifier held it goes on as a possible shortcut.
  if (key->key() == Qt::Key_Escape && held == Qt::NoModifier) {
    stop();
    return true;
  }
  const auto chosen = candidate(*key);
  if (!chosen) {
    problem_ = words("Press a key while holding two of Ctrl, Alt and Super.");
  } else if (actions_.chooseHotkey) {
    // The action answers with the reason for a refusal, or none when it took the shortcut. After a
    // refusal recording goes on, so the player can try other keys at once. The answer is stored
    // before stop(), whose refresh then hides an earlier problem.
    problem_ = actions_.chooseHotkey(chosen->first, chosen->second);
    if (!problem_) {
      stop();
      return true;
    }
  }
  show();
  return true;
}

// With clips off the memory text isn't used, and only the sentence on what is recorded remains.
std::string ClipsSettingsSection::footer(bool enabled, const std::string& memoryText) {
  // The grab is of the screen where the window is and the sound of the default output's
  // monitor: the player must not think a notification or a voice chat stays out.
  const std::string stays = words(
      "Clips record the screen where the game’s window is, with anything shown over it, and "
      "the sound of every app, voice chat included. They stay on this computer.");
  if (!enabled) return stays;
  return Phrase::joinSentences(
      {words("While a game plays, Clips use %@ of memory and nothing on disk until you save.",
             {memoryText}),
       stays});
}

ClipsSettingsSection::ClipsSettingsSection(std::function<ClipsSectionState()> read,
                                           Observe observe, ClipsSectionActions actions,
                                           QWidget* parent)
    : QWidget(parent), read_(std::move(read)), actions_(std::move(actions)) {
  setObjectName("clipsSection");
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(2);
  if (observe) {
    // The observer may outlive the section, so its callback holds a guarded pointer and does
    // nothing once the section is gone.
    QPointer<ClipsSettingsSection> self(this);
    unobserve_ = observe([self] {
      if (self) self->update();
    });
  }
  update();
}

ClipsSettingsSection::~ClipsSettingsSection() {
  if (unobserve_) unobserve_();
}

// Asks for fresh facts each time the section comes into view, but not with clips off or in a demo.
void ClipsSettingsSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (state_.enabled && !state_.demo && actions_.refresh) actions_.refresh();
}

// Hides QWidget::update(): this reads the state again rather than asking for a repaint. An equal
// state is left alone, because a rebuild would end a recording under way and replace the sheet.
// built_ lets the first call through even when the state equals the default.
void ClipsSettingsSection::update() {
  ClipsSectionState next = read_ ? read_() : ClipsSectionState{};
  if (built_ && next == state_) return;
  state_ = std::move(next);
  build();
}

void ClipsSettingsSection::build() {
  built_ = true;
  if (body_) {
    // The recorder's filter goes with it.
    if (recorder_) recorder_->stop();
    layout_->removeWidget(body_);
    // Deleted later, not now: the rebuild may have been started by a signal from one of these very
    // widgets, such as the toggle, whose code is still running.
    body_->deleteLater();
    // Cleared here because the body with clips off has no recorder, and the old one goes with its
    // body.
    recorder_ = nullptr;
  }
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(settings_form::sectionHeader(words("Clips"), body_));
  auto* rows = new SettingsGroup(body_);
  column->addWidget(rows);
  QCheckBox* toggle = settings_form::toggle(words("Save clips while you play"), state_.enabled,
                                            [set = actions_.setEnabled](bool on) {
                                              if (set) set(on);
                                            });
  toggle->setObjectName("clipsEnabled");
  // Where clips can't work the toggle stays in view but can't be used, and the row's detail is
  // still shown.
  toggle->setEnabled(!state_.unsupported);
  rows->add(new SettingsFormRow(words("Save clips while you play"), state_.enableDetail, toggle));
  // With clips off the section ends after the toggle and the footer.
  if (state_.enabled) {
    if (state_.status != ClipsSectionState::Status::none) {
      // Hides the modifier constant of the same name inside this block. It stays null for a status
      // that has no button, and the row then shows its text alone.
      QWidget* control = nullptr;
      if (state_.status == ClipsSectionState::Status::access) {
        QuietButton* fix = settings_form::rowButton(words("Try Again"));
        fix->setObjectName("clipsFixAccess");
        QObject::connect(fix, &QAbstractButton::clicked, this, [fixAccess = actions_.fixAccess] {
          if (fixAccess) fixAccess();
        });
        control = fix;
      }
      auto* status = new SettingsFormRow(state_.statusTitle, state_.statusLine.value_or(""), control);
      status->setObjectName("clipsStatus");
      rows->add(status);
    }
    // Makes a box whose index is the position in titles, for showing the choice and for reporting
    // it, so the state's lists and the actions must agree on the order.
    const auto picker = [this](const std::vector<std::string>& titles, int chosen,
                               std::function<void(int)> pick, const char* name) {
      auto* box = new QComboBox(body_);
      box->setObjectName(name);
      for (const std::string& title : titles) box->addItem(QString::fromStdString(title));
      box->setCurrentIndex(chosen);
      // activated comes from the player's choice alone, so setting the index above doesn't call
      // the action during a build.
      QObject::connect(box, &QComboBox::activated, box, [pick](int index) {
        if (pick) pick(index);
      });
      return box;
    };
    rows->add(new SettingsFormRow(words("Clip length"), {},
                                  picker(state_.lengths, state_.length, actions_.setLength, "clipsLength")));
    rows->add(new SettingsFormRow(words("Quality"), state_.qualityDetail,
                                  picker(state_.qualities, state_.quality, actions_.setQuality,
                                         "clipsQuality")));
    recorder_ = new ClipHotkeyRecorder(state_.shortcut, state_.shortcutSpoken, state_.shortcutIsDefault,
                                       actions_, body_);
    auto* shortcutRow = new SettingsFormRow(words("Save Clip shortcut"), state_.shortcutNote, recorder_);
    shortcutRow->setObjectName("clipsShortcut");
    rows->add(shortcutRow);
    auto* folderButtons = new QWidget(body_);
    auto* buttons = new QHBoxLayout(folderButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(static_cast<int>(Space::xs));
    QuietButton* change = settings_form::rowButton(words("Change…"));
    change->setObjectName("clipsChangeFolder");
    QuietButton* show = settings_form::rowButton(words("Show in the file manager"));
    show->setObjectName("clipsShowFolder");
    buttons->addWidget(change);
    buttons->addWidget(show);
    // In a demo the button for changing the folder does nothing; the one that shows it still calls
    // its action.
    const bool demo = state_.demo;
    QObject::connect(change, &QAbstractButton::clicked, this, [demo, choose = actions_.chooseFolder] {
      if (!demo && choose) choose();
    });
    QObject::connect(show, &QAbstractButton::clicked, this, [showClips = actions_.showClips] {
      if (showClips) showClips();
    });
    auto* folderRow = new SettingsFormRow(words("Folder"), state_.folder, folderButtons);
    folderRow->setObjectName("clipsFolder");
    rows->add(folderRow);
  }
  column->addWidget(settings_form::footer(state_.footer, body_));
  layout_->addWidget(body_);
  // Looks up the parents for the settings window that can present a sheet. It stays null when the
  // section stands elsewhere, and the sheet then becomes a window of its own.
  SettingsWindow* window = nullptr;
  for (QWidget* up = parentWidget(); up && !window; up = up->parentWidget()) {
    window = dynamic_cast<SettingsWindow*>(up);
  }
  if (sheet_) {
    // Cleared through the window only if this sheet is the one presented, so a sheet put up by
    // something else isn't dismissed.
    if (window && window->presented() == sheet_) {
      window->present(nullptr);
    } else {
      sheet_->deleteLater();
    }
    sheet_ = nullptr;
  }
  // The sheet follows the state: it is made anew on each rebuild with an explainer and isn't
  // replaced once the state has none. Its buttons just run the two actions.
  if (state_.explainer) {
    auto* sheet = new ClipsAccessSheet(*state_.explainer, state_.shortcut, actions_.proceed,
                                       actions_.cancelExplainer, nullptr);
    sheet_ = sheet;
    if (window) {
      window->present(sheet);
    } else {
      // Without a parent to delete it, the sheet has to delete itself when closed.
      sheet->setAttribute(Qt::WA_DeleteOnClose);
      sheet->show();
    }
  }
}

}  // namespace ombrel
