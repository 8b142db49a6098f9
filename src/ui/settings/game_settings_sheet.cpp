/*
 * Shows one game's settings as tabs of rows and rebuilds its content from the model's state
 * instead of patching widgets. build() takes a fresh editor and commands, remembers what it was
 * built from and fills the current tab; refresh() compares that record with the present state and
 * calls build() when something differs. Edits leave a row through the editor's closures, run on a
 * later turn of the event loop and end in refresh(). With a demo snapshot the same closures edit
 * that snapshot and leave the model alone. Questions such as a reset lie over the content as one
 * dialog above a shade.
 */
#include "ui/settings/game_settings_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/brand.h"
#include "bottles/mod_loaders.h"
#include "core/localizer.h"
#include "core/mod_loaders.h"
#include "model/app_model.h"
#include "model/game_settings_actions.h"
#include "model/view/game_settings_snapshot.h"
#include "model/view/microphone_advice.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/player_settings_card.h"
#include "ui/game/player_settings_copy.h"
#include "ui/game/tuning_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/content_fit.h"
#include "ui/kit/link_button.h"
#include "ui/kit/plain_button.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/game_mods_section.h"
#include "ui/settings/game_settings_rows.h"
#include "ui/settings/metalfx_upscaling_dialog.h"
#include "ui/settings/setting_words.h"
#include "ui/library/window_sheets.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

using K = GameSettingKey;
namespace Rules = GameSettingsSheetRules;
namespace Choices = GameSettingChoices;

QString q(const std::string& text) { return QString::fromStdString(text); }

TextBlock* textLine(const std::string& text, FontToken font, BrandColor color, QWidget* parent,
                    int maxLines = 0) {
  TextStyle style;
  style.font = font;
  style.color = color;
  style.maxLines = maxLines;
  return new TextBlock(text, style, parent);
}

constexpr FontToken noteFont{12, FontWeight::regular, FontDesign::standard};
constexpr FontToken messageFont{13, FontWeight::regular, FontDesign::standard};
constexpr FontToken monoFont{11, FontWeight::regular, FontDesign::monospaced};

QuietButton* quietButton(const std::string& title, std::function<void()> action,
                         QWidget* parent, double height = 28) {
  QuietButtonStyle style;
  style.height = height;
  auto* button = new QuietButton(q(title), style, parent);
  // The button is the connection's context, so the connection ends with it. An empty action is
  // accepted: commands that a demo sheet leaves unset give buttons that do nothing.
  QObject::connect(button, &KitButton::clicked, button, [action] {
    if (action) action();
  });
  return button;
}

// A column of rows under a heading; null when no row was given.
QWidget* group(const std::string& heading, const std::vector<QWidget*>& rows, QWidget* parent) {
  // Callers pass null for a setting the snapshot doesn't offer. Dropping those first means a group
  // whose settings are all absent leaves no heading behind.
  std::vector<QWidget*> shown;
  for (QWidget* row : rows)
    if (row) shown.push_back(row);
  if (shown.empty()) return nullptr;
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (!heading.empty()) column->addWidget(settingsHeading(heading, box));
  for (QWidget* row : shown) {
    // The rows were made under a temporary parent that the tab builders delete at the end. Moving
    // them into the box, and the box into the page, is what keeps them alive.
    row->setParent(box);
    column->addWidget(row);
  }
  return box;
}

// Stacks the groups of one tab into the body that the scroll area takes over. Null groups are
// skipped, so group() results can be passed on unchecked, and groups made under a temporary holder
// are moved to this body before the holder is deleted. The stretch at the end holds a short tab at
// the top when the viewport is taller than its rows.
QWidget* page(const std::vector<QWidget*>& groups, QWidget* parent) {
  auto* body = new QWidget(parent);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 12, 24, 16);
  column->setSpacing(18);
  for (QWidget* each : groups) {
    if (!each) continue;
    each->setParent(body);
    column->addWidget(each);
  }
  column->addStretch(1);
  return body;
}

GameSettingRow::Options withKey(const GameSettingsEditor& editor, K key,
                                std::optional<std::string> explanation,
                                std::optional<GameSettingKey> marked) {
  GameSettingRow::Options options;
  options.key = key;
  options.explanation = std::move(explanation);
  // An empty optional equals no key, so without a linked setting no row is marked.
  options.marked = marked == key;
  (void)editor;
  return options;
}

// No model at all counts as a demo, so a caller that has passed this test may dereference the
// model.
bool demoModel(const std::shared_ptr<AppModel>& model) { return !model || model->isDemo; }

// The tab's scroll area asks to be as tall as its body at the sheet's width, so the sheet
// grows to show the body whole where the window has room; with less room the body scrolls.
class WholeBodyScroll : public QScrollArea {
 public:
  WholeBodyScroll(int bodyWidth, QWidget* parent) : QScrollArea(parent), bodyWidth_(bodyWidth) {}

  // Measures the body at the sheet's fixed width, not at the present width of the viewport,
  // because wrapped text changes the height with the width. The larger of that height and the
  // body's minimum is taken, and the frame is added for the top and the bottom edge.
  QSize sizeHint() const override {
    QSize hint = QScrollArea::sizeHint();
    if (const QWidget* body = widget()) {
      const int needed =
          body->hasHeightForWidth() ? body->heightForWidth(bodyWidth_) : body->sizeHint().height();
      hint.setHeight(std::max(needed, body->minimumSizeHint().height()) + 2 * frameWidth());
    }
    return hint;
  }

 protected:
  bool event(QEvent* event) override {
    // The body's layout changed (the viewport passes its layout requests on): the sheet
    // measures it again.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::event(event);
  }

 private:
  int bodyWidth_;
};

// The column of a question drawn inside the sheet, with its title.
QVBoxLayout* questionColumn(QWidget* dialog, const char* name, int width,
                            const std::string& title) {
  // The fixed width is also what placeDialog() ends up with: minimum and maximum are then equal,
  // so a question made 440 wide is placed 440 wide whatever its size hint says.
  dialog->setObjectName(name);
  dialog->setFixedWidth(width);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  TextStyle titleStyle;
  titleStyle.font = FontToken{17, FontWeight::semibold, FontDesign::serif};
  titleStyle.color = Brand::creamColor;
  titleStyle.heading = true;
  column->addWidget(new TextBlock(title, titleStyle, dialog));
  return column;
}

}  // namespace

GameSettingsSheet::GameSettingsSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), section_(in_.section) {
  setObjectName("gameSettingsSheet");
  setFixedWidth(width);
  setMinimumHeight(height);
  sheetArtBand(this, currentGame() ? std::optional(currentGame()->art) : std::nullopt);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto* holder = new SheetFocusHolder(this);
  holder->move(0, 0);
  // Escape works while the focus is in the sheet or in one of its children. With a question open
  // it closes that question, and it takes a second press to close the sheet.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (dialog_) {
      present(nullptr);
      // Forgetting the built snapshot forces refresh() to rebuild even though no setting changed.
      // This puts a control back that shows an unconfirmed state, such as the MetalFX switch that
      // was flipped on before its question was cancelled.
      builtSnapshot_.reset();
      refresh();
    } else if (in_.dismiss) {
      in_.dismiss();
    }
  });
  if (in_.views) connect(in_.views, &ViewStore::changed, this, [this] { refresh(); });
  // Has to come before build(), which attaches the scrolling to a key only when an anchor is set.
  anchored_ = in_.marked;
  build();
  // The row a link opened on is marked for 3 seconds; a demo scene keeps its mark.
  if (in_.marked && !in_.demoSnapshot) {
    // The sheet is the timer's context, so the call is dropped if the sheet is closed earlier.
    // Mark and anchor go together, and the forced rebuild is needed because rows read the mark
    // when they are made and refresh() doesn't compare it.
    QTimer::singleShot(markShown, this, [this] {
      in_.marked.reset();
      anchored_.reset();
      builtSnapshot_.reset();
      refresh();
    });
  }
  // The sheet's snapshot leans on slow reads of the game's files and store data, which the
  // model does once the sheet is shown.
  if (in_.model && !in_.model->isDemo && !in_.demoSnapshot) {
    // The answer can come after the sheet is closed, so the callback holds a QPointer and not a
    // bare this. The record is cleared first, which makes the rebuild happen even if the new facts
    // equal the snapshot already shown.
    QPointer<GameSettingsSheet> self(this);
    in_.model->warmSettingsFacts(in_.gameID, [self] {
      if (self) {
        self->builtSnapshot_.reset();
        self->refresh();
      }
    });
  }
}

GameSettingsSheet::~GameSettingsSheet() = default;

GameSettingsSheet* GameSettingsSheet::forWindow(const std::string& gameID, SheetContext& context,
                                                std::optional<GameSettingKey> focus,
                                                QWidget* parent) {
  Inputs inputs;
  inputs.gameID = gameID;
  inputs.model = context.library.model;
  inputs.views = context.library.views;
  // The closure holds the model weakly, so it doesn't keep the model alive by itself. When the
  // model is gone or has no preferences port the answer is false and the Advanced tab stays
  // hidden.
  std::weak_ptr<AppModel> weak = context.library.model;
  inputs.showAdvanced = [weak] {
    const std::shared_ptr<AppModel> model = weak.lock();
    return model && model->ports().uiPreferences && model->ports().uiPreferences->showAdvanced();
  };
  // A link to a setting both marks its row and opens the tab that holds it; the constructor takes
  // the scroll anchor from the same mark.
  if (focus) {
    inputs.marked = focus;
    inputs.section = Rules::section(*focus);
  }
  inputs.dismiss = context.dismiss;
  return new GameSettingsSheet(std::move(inputs), parent);
}

// The one source of settings for build() and refresh(). A demo snapshot wins over the model, and
// without either the snapshot is default-constructed.
GameSettingsSnapshot GameSettingsSheet::currentSnapshot() const {
  if (in_.demoSnapshot) return *in_.demoSnapshot;
  if (!in_.model) return GameSettingsSnapshot{};
  return in_.model->settingsFacts(in_.gameID);
}

std::optional<GameItem> GameSettingsSheet::currentGame() const {
  if (in_.demoGame) return in_.demoGame;
  if (!in_.model) return std::nullopt;
  // The view is held for as long as the pointer into it is used, and the item is copied out, so
  // the result doesn't depend on a later view replacing this one.
  const std::shared_ptr<const ViewState> view = in_.model->currentView();
  const GameItem* game = view ? view->game(in_.gameID) : nullptr;
  if (!game) return std::nullopt;
  return *game;
}

void GameSettingsSheet::demoSet(GameSettingKey key, const GameSettingValue& value) {
  if (!in_.demoSnapshot) return;
  GameSettingValue stored = value;
  // Stores the default itself in place of useDefault, so code that looks straight into the values
  // sees a real value. Resetting a switch whose default is true, for example, stores true. Where
  // no default is known, useDefault is stored as it is.
  if (value.isUseDefault()) {
    auto fallback = in_.demoSnapshot->defaults.find(key);
    if (fallback != in_.demoSnapshot->defaults.end()) stored = fallback->second;
  }
  in_.demoSnapshot->values[key] = stored;
}

// Gathers what the rows need for one build: the snapshot, the game, the offer, the screen facts
// and the closures for changes. The result is copied into the rows' handlers, so the closures hold
// the sheet and the model by weak references; a strong one would let a button keep the model
// alive.
GameSettingsEditor GameSettingsSheet::makeEditor() {
  GameSettingsEditor editor;
  editor.snapshot = currentSnapshot();
  editor.game = currentGame();
  editor.playerSettings = playerSettingsOffer();
  editor.context = in_.fixedContext ? *in_.fixedContext : GameSettingsContext::withoutScreen();
  // A fixed context replaces the screen facts as a whole. Otherwise the values start from
  // withoutScreen(), which also supplies the core count, and are overwritten when the sheet has a
  // screen.
  if (!in_.fixedContext) {
    if (const QScreen* screen = this->screen()) {
      editor.context.fullscreenArea = GameSettingsContext::Area{double(screen->geometry().width()),
                                       double(screen->geometry().height())};
      // Rates are rounded to whole frames, so 59.94 becomes 60, and a rate reported as 0 becomes
      // 1.
      editor.context.displayRate = std::max<std::int64_t>(1, std::llround(screen->refreshRate()));
      // The display is wanted in real pixels while Qt reports scaled ones: 1440 by 900 at a ratio
      // of 2 becomes 2880 by 1800. The full-screen area above stays in Qt's units; there only the
      // ratio of its sides is used by fitsScreen().
      const double scale = screen->devicePixelRatio();
      editor.context.display =
          Resolution{std::llround(screen->size().width() * scale),
                     std::llround(screen->size().height() * scale)};
    }
  }
  QPointer<GameSettingsSheet> self(this);
  // Each change is built on the next turn of the event loop: the row that sent it is
  // replaced by the rebuild.
  auto later = [self](std::function<void()> change) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, change] {
          // The sheet may have been closed since the call was queued. The change runs before
          // refresh(), so the comparison there already reads the stored result. Because this check
          // comes first, the changes handed to later() may use the sheet without testing it again.
          if (!self) return;
          change();
          self->refresh();
        },
        Qt::QueuedConnection);
  };
  // In a demo each closure edits the sheet's own copy of the snapshot, and the method returns
  // before the ones that reach the model are set.
  if (in_.demoSnapshot) {
    editor.set = [self, later](K key, const GameSettingValue& value) {
      later([self, key, value] { self->demoSet(key, value); });
    };
    editor.setMany = [self, later](const GameSettingChanges& changes) {
      later([self, changes] {
        // Runs as one queued step, so the sheet is refreshed once for the whole preset and not
        // once per setting.
        for (const auto& [key, value] : changes) self->demoSet(key, value);
      });
    };
    editor.setTuning = [self, later](bool on) {
      later([self, on] {
        if (self->in_.demoSnapshot->tuning) self->in_.demoSnapshot->tuning->armed = on;
      });
    };
    editor.turnOnMetalFXUpscaling = [self, later] {
      later([self] {
        // Writes the value directly, since there is no model here to do the rest; the confirmation
        // has already been given in the dialog.
        self->in_.demoSnapshot->values[K::metalfxDLSS] = GameSettingValue::boolean(true);
      });
    };
    editor.usePlayerSettings = [self, later] {
      later([self] {
        // The offer is checked against the sheet's own game before its settings are written one by
        // one. The state then becomes used, which makes playerSettingsOffer() answer with an
        // applied offer without rows, and so the row turns into the line for settings already in
        // use.
        if (const auto& offer = self->in_.demoPlayerSettingsOffer; offer && offer->gameID == self->in_.gameID)
          for (const auto& [key, value] : offer->settings()) self->demoSet(key, value);
        self->demoPlayerSettings_ = DemoPlayerSettings::used;
      });
    };
    editor.dismissPlayerSettings = [self, later] {
      later([self] { self->demoPlayerSettings_ = DemoPlayerSettings::hidden; });
    };
    return editor;
  }
  // These closures take a weak model and a copy of the game id. A change that is still queued when
  // the model goes away is dropped, and one that runs reaches the game the sheet was opened for.
  std::weak_ptr<AppModel> weak = in_.model;
  const std::string id = in_.gameID;
  editor.set = [weak, id, later](K key, const GameSettingValue& value) {
    later([weak, id, key, value] {
      if (auto model = weak.lock()) model->setGameSetting(key, value, id);
    });
  };
  editor.setMany = [weak, id, later](const GameSettingChanges& changes) {
    later([weak, id, changes] {
      if (auto model = weak.lock()) model->applyGameSettings(changes, id);
    });
  };
  editor.setTuning = [weak, id, later](bool on) {
    later([weak, id, on] {
      if (auto model = weak.lock()) model->setTuning(on, id);
    });
  };
  editor.turnOnMetalFXUpscaling = [weak, id, later] {
    later([weak, id] {
      if (auto model = weak.lock()) model->turnOnMetalFXUpscaling(id);
    });
  };
  editor.usePlayerSettings = [weak, id, later] {
    later([weak, id] {
      if (auto model = weak.lock()) model->usePlayerSettings(id);
    });
  };
  editor.dismissPlayerSettings = [weak, id, later] {
    later([weak, id] {
      if (auto model = weak.lock()) model->hidePlayerSettings(id);
    });
  };
  return editor;
}

std::optional<PlayerSettingsOffer> GameSettingsSheet::playerSettingsOffer() const {
  if (in_.demoSnapshot) {
    // The demo walks through three states: hidden gives no offer, used gives an applied one
    // without rows, and before either the offer from the inputs is shown as it is.
    if (demoPlayerSettings_ == DemoPlayerSettings::hidden) return std::nullopt;
    if (demoPlayerSettings_ == DemoPlayerSettings::used)
      return PlayerSettingsOffer{.gameID = in_.gameID, .rows = {}, .applied = true};
    return in_.demoPlayerSettingsOffer;
  }
  if (!in_.model) return std::nullopt;
  const std::shared_ptr<const ViewState> view = in_.model->currentView();
  if (!view) return std::nullopt;
  // The offer is looked up by game id in the current view; a game without an entry has no offer,
  // and playerSettingsRow() then adds nothing.
  const auto found = view->playerSettings.find(in_.gameID);
  if (found == view->playerSettings.end()) return std::nullopt;
  return found->second;
}

GameSettingsCommands GameSettingsSheet::makeCommands() {
  GameSettingsCommands commands;
  QPointer<GameSettingsSheet> self(this);
  // Set before the early returns below, so a demo sheet can show the removal question too. The
  // other commands stay empty there, and the buttons that use them tolerate that.
  commands.remove = [self](const RemoveGame::Kind& kind) {
    if (self) self->presentRemoval(kind);
  };
  // This test also covers a sheet without a model, so the dereference on the next line is valid.
  if (demoModel(in_.model) || in_.demoSnapshot) return commands;
  std::shared_ptr<GameSettingsActions> actions = in_.model->gameSettingsActions();
  if (!actions) return commands;
  const std::string id = in_.gameID;
  commands.showInFinder = [actions, id] { actions->revealInFinder(id); };
  commands.findSteamArtwork = [actions, id] { actions->findSteamApp(id); };
  commands.runProgram = [actions, id] { actions->chooseProgram(id); };
  commands.showCDrive = [actions, id] { actions->showCDrive(id); };
  // The place and the Steam launch options are read once per build and handed to the rows as
  // values, so they are as current as the last build.
  commands.place = RemoveGame::Place::of(RemoveGame::storedEntry(id));
  commands.steamOptions = in_.model->steamLaunchOptionsField(id);
  std::weak_ptr<AppModel> weak = in_.model;
  commands.setSteamOptions = [weak, id](const std::string& text) {
    if (auto model = weak.lock()) model->setSteamLaunchOptions(text, id);
  };
  commands.quitSteam = [weak] {
    if (auto model = weak.lock()) model->quitSteamForLaunchOptions();
  };
  return commands;
}

GameSettingsSection GameSettingsSheet::currentSection() const {
  // section_ keeps the player's choice even while Advanced is hidden. If Advanced was chosen and
  // the preference is turned off, General is shown; turned on again, the sheet returns to
  // Advanced.
  return Rules::currentSection(section_, in_.showAdvanced && in_.showAdvanced());
}

void GameSettingsSheet::showSection(GameSettingsSection section) {
  section_ = section;
  // Choosing a tab by hand ends the scrolling to the linked row; otherwise coming back to its tab
  // would jump there again.
  anchored_.reset();
  // The pressed tab is replaced by the rebuild, so it happens once its click is over.
  QPointer<GameSettingsSheet> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        // refresh() compares settings and not the chosen tab, so without this reset a click on a
        // tab would change nothing. It also tells build() not to carry the old tab's scroll
        // position over.
        self->builtSnapshot_.reset();
        self->refresh();
      },
      Qt::QueuedConnection);
}

// Called after each change and whenever the views change, so it has to be cheap when nothing
// moved: it compares snapshot, game, preference and offer with what was last built. An empty
// record equals no snapshot, which is how other methods force a rebuild. Something new that the
// rows depend on has to be compared here as well, or the sheet keeps showing its old state.
void GameSettingsSheet::refresh() {
  const bool advanced = in_.showAdvanced && in_.showAdvanced();
  const GameSettingsSnapshot snapshot = currentSnapshot();
  const std::optional<GameItem> game = currentGame();
  if (builtSnapshot_ == snapshot && builtGame_ == game && builtAdvanced_ == advanced &&
      builtOffer_ == playerSettingsOffer())
    return;
  build();
}

void GameSettingsSheet::loadThumbnail(const GameItem& game) {
  // Each build asks for the picture, so two cases end here: the picture for this art has been
  // answered, or a load for it is under way. An answer without a picture is kept as well, so a
  // failed load is not repeated while the art stays the same.
  if (thumbnail_ && thumbnail_->art == game.art) return;
  if (thumbnailLoading_ == game.art) return;
  thumbnailLoading_ = game.art;
  // The callback captures the bare sheet and may run after it is gone; this token expires with the
  // sheet and is tested before a member is touched.
  std::weak_ptr<bool> alive = alive_;
  GameSettingsThumbnail::load(
      game, devicePixelRatioF(), this,
      [this, alive, art = game.art](std::optional<GameSettingsThumbnail> picture) {
        if (alive.expired()) return;
        // A late answer is kept with its own art, so it never shows for other art.
        thumbnail_ = LoadedThumbnail{art, picture};
        // Cleared only when the answer is for the art being waited for. If the art changed from A
        // to B during the load, the answer for A leaves B recorded as still loading.
        if (thumbnailLoading_ == art) thumbnailLoading_.reset();
        // The cover on screen gets the picture only if it was built for the same art. The picture
        // has been copied into thumbnail_ by then, so it can be moved here.
        if (cover_ && builtGame_ && builtGame_->art == art) cover_->setThumbnail(std::move(picture));
      });
}

void GameSettingsSheet::build() {
  // Read before the old scroll area is deleted with the content; -1 means there was none yet.
  const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : -1;
  // False on the first build and after the record was cleared, as a tab change does; the new body
  // then starts at the top unless an anchor moves it.
  const bool sameSection = content_ && builtSnapshot_;
  // The old content is destroyed at once and not with deleteLater. A handler of a widget inside it
  // must therefore queue the rebuild, as the tabs, the rows and the pair forms do; a direct call
  // would delete the widget whose signal is still being delivered.
  delete content_;
  // The cover and the tabs pointed into the content just deleted. The cover stays null when there
  // is no game, which the late answer in loadThumbnail() tests for.
  cover_ = nullptr;
  tabs_.clear();
  const GameSettingsEditor editor = makeEditor();
  const GameSettingsCommands commands = makeCommands();
  // The record that refresh() compares with. It is taken from the same editor the rows are built
  // from, so the two can't disagree about what is on screen.
  builtSnapshot_ = editor.snapshot;
  builtGame_ = editor.game;
  builtAdvanced_ = in_.showAdvanced && in_.showAdvanced();
  builtOffer_ = editor.playerSettings;
  const std::optional<GameItem>& game = editor.game;

  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column_->addWidget(content_);

  QWidget* detail = nullptr;
  if (game) {
    detail = new QWidget(content_);
    auto* detailRow = new QHBoxLayout(detail);
    detailRow->setContentsMargins(0, 0, 0, 0);
    detailRow->setSpacing(8);
    detailRow->addWidget(new StatusTag(game->support, StatusTag::defaultFont(), detail));
    if (auto subtitle = Rules::subtitle(GamePageCopy::sourceLine(*game), game->labelRows)) {
      detailRow->addWidget(
          textLine(*subtitle, TextStep::callout.font(FontWeight::regular), Brand::stoneColor,
                   detail, 1),
          1);
    }
  }
  // cover_ and builtGame_ are both set before the load is asked for, so even an immediate answer
  // finds the cover it belongs to.
  if (game) {
    // The picture loaded for this art, else what memory holds; the load follows.
    std::optional<GameSettingsThumbnail> picture;
    if (thumbnail_ && thumbnail_->art == game->art)
      picture = thumbnail_->picture;
    else
      picture = GameSettingsThumbnail::cached(*game, devicePixelRatioF());
    cover_ = new GameSettingsCover(std::move(picture), content_);
    loadThumbnail(*game);
  }
  column->addWidget(new SheetHeader(game ? game->title : localized("Game Settings"),
                                    {cover_, detail}, content_));

  auto* tabBar = new QHBoxLayout;
  tabBar->setContentsMargins(24, 0, 24, 4);
  tabBar->setSpacing(24);
  // May differ from section_ when Advanced is hidden; the checked tab and the body below both use
  // this value, so they agree.
  const GameSettingsSection current = currentSection();
  // builtAdvanced_ was assigned earlier in this method, so the dereference is valid here.
  for (const GameSettingsSection section : Rules::visibleSections(*builtAdvanced_)) {
    auto* tab = new LinkButton(q(Rules::title(section)), TextStep::dialogTitle.font(),
                               [this, section] { showSection(section); }, content_);
    tab->setObjectName(q("tab:" + std::string(rawValue(section))));
    tab->setCheckable(true);
    tab->setChecked(section == current);
    tabs_.push_back(tab);
    tabBar->addWidget(tab);
  }
  tabBar->addStretch(1);
  column->addLayout(tabBar);

  notice_ = nullptr;
  if (editor.snapshot.running) {
    notice_ = new QWidget(content_);
    notice_->setObjectName("runningNotice");
    auto* row = new QHBoxLayout(notice_);
    row->setContentsMargins(24, 12, 24, 0);
    row->setSpacing(7);
    auto* dot = textLine("●", FontToken{8, FontWeight::regular, FontDesign::standard},
                         Brand::vineColor, notice_);
    row->addWidget(dot);
    row->addWidget(textLine(Rules::runningNotice(), noteFont, Brand::stoneColor, notice_), 1);
    column->addWidget(notice_);
  }

  scroll_ = new WholeBodyScroll(width, content_);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's width, so text wraps to it and the horizontal bar that is
  // switched off below is not needed.
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QWidget* body = sectionBody(current, editor, commands);
  scroll_->setWidget(body);
  // setWidget turns the body's fill on, in the window palette's colour; the sheet paints its
  // own panel behind every section.
  body->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  QScrollBar* bar = scroll_->verticalScrollBar();
  // The second test matters when the linked row's tab is not the one shown, for instance an
  // Advanced setting while Advanced is hidden: this body has no such row to scroll to.
  if (anchored_ && Rules::section(*anchored_) == current) {
    // The tab's height is known only once the sheet is placed and the late facts are in:
    // each new range scrolls to the key again.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { followAnchor(); });
    // The player's own scrolling ends it.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { anchored_.reset(); });
  } else if (sameSection && scrolled >= 0) {
    bar->setValue(scrolled);
  }

  PlainButton::Look resetLook;
  resetLook.font = noteFont;
  resetLook.color = Brand::stoneColor;
  auto* resetButton = new PlainButton(q(Rules::resetButtonTitle()), resetLook, content_);
  reset_ = resetButton;
  // The button is live only while a reset would change something. It is judged by the snapshot of
  // this build, so it follows each rebuild.
  resetButton->setEnabled(Rules::canReset(editor.snapshot));
  connect(resetButton, &KitButton::clicked, this, [this] { askReset(); });
  column->addWidget(SheetFooter::withDone(resetButton, [this] {
    if (in_.dismiss) in_.dismiss();
  }, content_));
  // A child made after its parent became visible stays hidden until it is shown.
  content_->show();
  // The new content is the youngest child and lies on top of its siblings. A rebuild while a
  // question is open would cover that question, so the shade and then the dialog are lifted above
  // it again.
  if (shade_) shade_->raise();
  if (dialog_) dialog_->raise();
}

// Returns a body without a parent for each of the four tabs; the scroll area becomes its owner in
// setWidget(). The last line serves a value outside the enum with an empty widget, so the caller
// has something to place.
QWidget* GameSettingsSheet::sectionBody(GameSettingsSection section,
                                        const GameSettingsEditor& editor,
                                        const GameSettingsCommands& commands) {
  switch (section) {
    case GameSettingsSection::general:
      return general(editor, commands);
    case GameSettingsSection::graphics:
      return graphics(editor);
    case GameSettingsSection::input:
      return input(editor);
    case GameSettingsSection::advanced:
      return advanced(editor, commands);
  }
  return new QWidget(this);
}

// ---- General

QWidget* GameSettingsSheet::general(const GameSettingsEditor& editor,
                                    const GameSettingsCommands& commands) {
  // A temporary parent for the rows while they are made. group() and page() move what is used into
  // the returned page, and deleting this one at the end takes whatever was left over.
  auto* body = new QWidget;
  const std::optional<GameItem>& game = editor.game;
  // Decides which of two Launch options rows appears below: Steam's own field for a Steam game in
  // the library, or the sheet's arguments setting for other games that offer it.
  const bool steamLibraryGame = game && game->store == Store::steam && game->inLibrary;
  std::vector<QWidget*> rows;
  if (editor.has(K::title)) {
    auto* field = new GameSettingsTextField(
        localized("Name"), editor.text(K::title), std::nullopt, false,
        [editor](const std::string& text) { editor.write(K::title, GameSettingValue::text(text)); });
    rows.push_back(new GameSettingRow(
        localized("Name"),
        withKey(editor, K::title, localized("How the game appears in your library."), in_.marked),
        editor, field, body));
  }
  if (editor.has(K::artwork)) {
    // Label, From Steam, Choose Image….
    int shown = 0;
    const GameSettingValue art = editor.value(K::artwork);
    if (const auto* choice = std::get_if<ArtChoice>(&art.value)) {
      if (std::holds_alternative<ArtChoice::Steam>(choice->value)) shown = 1;
      if (std::holds_alternative<ArtChoice::File>(choice->value)) shown = 2;
    } else if (game) {
      if (std::holds_alternative<GameItem::Art::Steam>(game->art.value)) shown = 1;
      if (std::holds_alternative<GameItem::Art::File>(game->art.value)) shown = 2;
    }
    // Known when the present art already comes from Steam. Picking From Steam then writes that id
    // straight away; otherwise the command that looks for the artwork is started and nothing is
    // written here.
    std::optional<std::int64_t> steamApp;
    if (game) {
      if (const auto* steam = std::get_if<GameItem::Art::Steam>(&game->art.value))
        steamApp = steam->appID;
    }
    QPointer<GameSettingsSheet> self(this);
    auto* picker = settingPicker(
        localized("Artwork"),
        {localized("Label"), localized("From Steam"), localized("Choose Image…")}, shown,
        [self, editor, commands, steamApp](int index) {
          if (index == 0) editor.write(K::artwork, GameSettingValue::art(ArtChoice::label()));
          if (index == 1) {
            if (steamApp) {
              editor.write(K::artwork, GameSettingValue::art(ArtChoice::steam(*steamApp)));
            } else if (commands.findSteamArtwork) {
              commands.findSteamArtwork();
            }
          }
          if (index == 2 && self) {
            // The setting is written when a file comes back, not when the item is picked, so
            // closing the chooser leaves the artwork as it was.
            self->chooseFile(localized("Choose Image…"), "Images (*.png *.jpg *.jpeg *.webp)",
                             [editor](std::string path) {
                               editor.write(K::artwork,
                                            GameSettingValue::art(ArtChoice::file(
                                                HostPath::external(std::move(path)))));
                             });
          }
          // The picker shows the stored choice until the new value arrives.
          if (self) self->builtSnapshot_.reset();
          // Runs after a write made above, because that was queued earlier and queued calls to the
          // sheet keep their order. When nothing was written, as with a search or a closed file
          // chooser, this refresh is what moves the picker back to the stored choice.
          if (self) QMetaObject::invokeMethod(self.data(), [self] {
              if (self) self->refresh();
            }, Qt::QueuedConnection);
        },
        body);
    GameSettingRow::Options options = withKey(
        editor, K::artwork,
        localized("Label uses the game’s name in %@’s style. From Steam finds the game’s artwork "
                  "by name. Choose Image… uses a picture you pick (2:3 works best).",
                  "", {Brand::name}),
        in_.marked);
    options.stacked = true;
    rows.push_back(new GameSettingRow(localized("Artwork"), options, editor, picker, body));
  }
  if (editor.has(K::program)) {
    auto* control = new QWidget(body);
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const std::string program = editor.text(K::program);
    if (!program.empty()) {
      // The row shows just the file name, "Game.exe" for "/games/one/Game.exe", cut to one line
      // and 150 pixels; the tooltip has the full path.
      auto* name = textLine(std::filesystem::path(program).filename().string(), monoFont,
                            Brand::creamColor, control, 1);
      name->setToolTip(q(program));
      name->setMaximumWidth(150);
      line->addWidget(name);
    }
    QPointer<GameSettingsSheet> self(this);
    line->addWidget(quietButton(localized("Choose…"), [self, editor] {
      if (!self) return;
      self->chooseFile(localized("Choose…"), "Windows programs (*.exe)",
                       [editor](std::string path) {
                         editor.write(K::program, GameSettingValue::text(std::move(path)));
                       });
    }, control));
    rows.push_back(new GameSettingRow(
        localized("Program"),
        withKey(editor, K::program,
                localized("The Windows program %@ starts when you press Play.", "",
                          {Brand::name}),
                in_.marked),
        editor, control, body));
  }
  if (steamLibraryGame) {
    // These options carry no key, because Steam and not the snapshot holds the text. The row
    // therefore has no changed tag, scope or mark.
    GameSettingRow::Options options;
    QWidget* control = nullptr;
    const SteamLaunchOptions::Field& field = commands.steamOptions;
    // Try DirectX 12 changes what counts as a forced renderer, so the warning and the corrected
    // options have to be asked with the same value.
    const bool tryDirectX12 = editor.has(K::tryDirectX12) && editor.boolean(K::tryDirectX12);
    // The field comes in three forms: editable text, text that Steam holds while it is open, and
    // neither, where the row has no control and tells the player to use Steam itself.
    if (const auto* editable = std::get_if<SteamLaunchOptions::Field::Editable>(&field.value)) {
      options.explanation = localized("Steam passes these to the game when it starts. Only "
                                      "change them if the game’s support pages suggest it.");
      options.warning = Rules::rendererWarning(editable->text, tryDirectX12);
      auto* textField = new GameSettingsTextField(localized("Launch options"), editable->text,
                                              localized("None"), true,
                                              [commands](const std::string& text) {
                                                if (commands.setSteamOptions)
                                                  commands.setSteamOptions(text);
                                              });
      if (options.warning) {
        // The options with each renderer switch turned into its DirectX 11 one.
        control = new QWidget(body);
        auto* column = new QVBoxLayout(control);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(int(Space::xs));
        textField->setParent(control);
        column->addWidget(textField, 0, Qt::AlignRight);
        // Worked out from the text this build was given. The button sends the whole corrected
        // text, which replaces the old options in one step.
        const std::string fixed = SteamLaunchOptions::applying(tryDirectX12, editable->text);
        auto* useDX11 = quietButton(
            localized("Use DirectX 11"),
            [commands, fixed] {
              if (commands.setSteamOptions) commands.setSteamOptions(fixed);
            },
            control);
        useDX11->setObjectName("useDirectX11");
        column->addWidget(useDX11, 0, Qt::AlignRight);
      } else {
        control = textField;
      }
    } else if (const auto* open = std::get_if<SteamLaunchOptions::Field::SteamOpen>(&field.value)) {
      options.explanation =
          open->canQuit ? localized("Steam is open and keeps its own copy of these. Quit Steam "
                                    "to change them here.")
                        : localized("Steam is open and keeps its own copy of these. Change them "
                                    "once its game has closed.");
      // Shown as plain text and not as a field, since the explanation says Steam keeps its own
      // copy while it is open. An empty text reads None, and the quit button appears only when
      // Steam can be quit.
      control = new QWidget(body);
      auto* line = new QHBoxLayout(control);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(12);
      line->addWidget(textLine(open->text.empty() ? localized("None") : open->text, monoFont,
                               Brand::stoneColor, control, 1));
      options.warning = Rules::rendererWarning(open->text, tryDirectX12);
      if (open->canQuit) line->addWidget(quietButton(localized("Quit Steam"), commands.quitSteam, control));
    } else {
      options.explanation =
          localized("Set launch options in Steam: right-click the game › Properties.");
    }
    rows.push_back(new GameSettingRow(localized("Launch options"), options, editor, control, body));
  } else if (editor.has(K::arguments)) {
    auto* field = new GameSettingsTextField(
        localized("Launch options"), editor.text(K::arguments), localized("None"), true,
        [editor](const std::string& text) {
          // Clearing the field writes useDefault instead of an empty text, so the setting goes
          // back to its default and is not stored as a value of its own.
          editor.write(K::arguments,
                       text.empty() ? GameSettingValue::useDefault() : GameSettingValue::text(text));
        });
    rows.push_back(new GameSettingRow(
        localized("Launch options"),
        withKey(editor, K::arguments,
                localized("Extra options for the game, like -windowed. Only change these if the "
                          "game’s support pages suggest it."),
                in_.marked),
        editor, field, body));
  }
  std::vector<QWidget*> groups{group(localized("Game"), rows, body)};

  if (game && game->inLibrary) {
    std::vector<QWidget*> details;
    // Adds one label and value line to the details, in the order of the calls. The value is cut to
    // one line on screen and given in full as a tooltip; paths use the monospaced font.
    auto detailLine = [&](const std::string& label, const std::string& value, bool path) {
      auto* row = new QWidget(body);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(10, 2, 0, 2);
      line->addWidget(textLine(label, FontToken{13, FontWeight::medium, FontDesign::standard},
                               Brand::creamColor, row));
      line->addStretch(1);
      auto* shown = textLine(value, path ? monoFont : messageFont, Brand::creamColor, row, 1);
      shown->setToolTip(q(value));
      line->addWidget(shown);
      details.push_back(row);
    };
    detailLine(localized("Time played"), Choices::playedText(game->playtime), false);
    if (auto renderer = Rules::labelRow("Renderer", game->labelRows))
      detailLine(localized("Graphics"), *renderer, false);
    if (auto size = Rules::labelRow("Size", game->labelRows))
      detailLine(localized("Size"), *size, false);
    if (auto shaders = Rules::labelRow("Shaders", game->labelRows))
      detailLine(localized("Shaders"), *shaders, false);
    if (const std::string program = editor.text(K::program); !program.empty()) {
      std::string folder = std::filesystem::path(program).parent_path().string();
      if (const char* home = std::getenv("HOME"); home && *home) {
        // With HOME set to /home/me, a program in /home/me/Games/One is shown as ~/Games/One. The
        // slash at the end of the prefix keeps /home/me2 from matching. A folder equal to HOME
        // itself doesn't start with the prefix and is shown in full.
        const std::string prefix = std::string(home) + "/";
        if (folder.rfind(prefix, 0) == 0) folder = "~/" + folder.substr(prefix.size());
      }
      detailLine(localized("Location"), folder, true);
    }
    // In these states the button that opens the game's folder is left out, while the details above
    // it stay.
    const bool away = game->state.is<GameState::StoreNotSetUp>() ||
                      game->state.is<GameState::Downloading>() ||
                      game->state.is<GameState::Importing>() ||
                      game->state.is<GameState::NotInstalled>() ||
                      game->state.is<GameState::InCrossOver>() ||
                      game->state.is<GameState::Missing>();
    if (!away) {
      auto* row = new QWidget(body);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->addStretch(1);
      line->addWidget(
          quietButton(localized("Show in the file manager"), commands.showInFinder, row));
      details.push_back(row);
    }
    groups.push_back(group(localized("Details"), details, body));
  }

  if (game) {
    const bool notInstalled = RemoveGame::isNotInstalledInStore(*game);
    const bool away = !game->inLibrary || game->state.is<GameState::StoreNotSetUp>() ||
                      game->state.is<GameState::Downloading>() ||
                      game->state.is<GameState::Importing>() ||
                      game->state.is<GameState::NotInstalled>() ||
                      game->state.is<GameState::InCrossOver>() ||
                      game->state.is<GameState::Missing>();
    // The list above counts a missing game as away, but its entry can still be removed, so it is
    // let back in here, as is a game its store reports as not installed. A game that is
    // downloading or importing gets no removal row.
    if (!away || game->state.is<GameState::Missing>() || notInstalled) {
      const RemoveGame::Kind kind = RemoveGame::kind(game->store, editor.text(K::program),
                                                     game->origin, commands.place, notInstalled);
      auto* row = new QWidget(body);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(10, 3, 0, 3);
      line->setSpacing(16);
      line->addWidget(textLine(RemoveGame::summary(kind), noteFont, Brand::stoneColor, row), 1);
      // The kind travels with the button, so the question that opens is about the same removal as
      // the summary beside it.
      auto* button = quietButton(RemoveGame::actionTitle(kind), [commands, kind] {
        if (commands.remove) commands.remove(kind);
      }, row, 32);
      button->setObjectName("removeGame");
      line->addWidget(button);
      groups.push_back(group(RemoveGame::heading(kind), {row}, body));
    }
  }
  QWidget* made = page(groups, nullptr);
  delete body;
  return made;
}

// ---- Graphics

QWidget* GameSettingsSheet::playerSettingsRow(const GameSettingsEditor& editor, QWidget* parent) {
  // Passing this test guarantees both the offer and the game, which the next lines dereference.
  if (!Rules::offersPlayerSettings(editor)) return nullptr;
  const PlayerSettingsOffer& offer = *editor.playerSettings;
  const std::string& title = editor.game->title;
  if (offer.rows.empty()) {
    // In use already: the line with its undo.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 3, 0, 3);
    PlayerSettingsLine::Calls calls;
    // Outside a demo the line can undo or keep the settings through the model; in a demo both
    // calls stay empty.
    if (in_.model && !in_.model->isDemo && !in_.demoSnapshot) {
      std::weak_ptr<AppModel> weak = in_.model;
      calls.undo = [weak](const std::string& id) {
        if (auto model = weak.lock()) model->undoPlayerSettings(id);
      };
      calls.forget = [weak](const std::string& id) {
        if (auto model = weak.lock()) model->keepPlayerSettings(id);
      };
    }
    column->addWidget(new PlayerSettingsLine(offer.gameID, title, std::move(calls), box));
    return box;
  }
  // Made without a parent because the row below takes its control over.
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(Space::xs));
  const QuietButtonStyle quiet{.square = false, .height = 28};
  auto* use = new QuietButton(QString::fromStdString(localized(PlayerSettingsCopy::useLabel)),
                              quiet, buttons);
  const QString useHelp = QString::fromStdString(PlayerSettingsCopy::useHelp(title));
  use->setToolTip(useHelp);
  use->setAccessibleDescription(useHelp);
  auto* notNow = new QuietButton(QString::fromStdString(localized(PlayerSettingsCopy::notNowLabel)),
                                 quiet, buttons);
  const QString notNowHelp = QString::fromStdString(localized(PlayerSettingsCopy::notNowHelp));
  notNow->setToolTip(notNowHelp);
  notNow->setAccessibleDescription(notNowHelp);
  // The closure is copied out of the editor, so the button doesn't depend on the editor passed in.
  // The buttons' container is the context and ends the connection with it.
  connect(use, &QAbstractButton::clicked, buttons, [use = editor.usePlayerSettings] {
    if (use) use();
  });
  connect(notNow, &QAbstractButton::clicked, buttons, [dismiss = editor.dismissPlayerSettings] {
    if (dismiss) dismiss();
  });
  row->addWidget(use, 0, Qt::AlignVCenter);
  row->addWidget(notNow, 0, Qt::AlignVCenter);
  GameSettingRow::Options options;
  options.explanation = PlayerSettingsCopy::summary(offer.rows);
  options.stacked = true;
  // The title is a whole sentence about the offer and the row has no key, since it stands for
  // several settings at once.
  return new GameSettingRow(
      PlayerSettingsCopy::sentence(PlayerSettingsCopy::fewestPlayers(offer), title, offer.rows.size()),
      options, editor, buttons, parent);
}

QWidget* GameSettingsSheet::graphics(const GameSettingsEditor& editor) {
  auto* holder = new QWidget;
  std::vector<QWidget*> groups;
  const std::optional<GameSettingKey> marked = in_.marked;

  const std::vector<GameSettingsPreset> offered = game_settings_preset::offered(editor.snapshot);
  if (!offered.empty()) {
    const std::optional<GameSettingsPreset> current =
        game_settings_preset::current(editor.snapshot);
    std::vector<std::string> labels;
    // Starts one past the last preset, the place of the extra entry that is added when no preset
    // matches. With three presets offered and none current there are four labels and index 3 is
    // shown; if the second is current there are three labels and index 1 is shown.
    int shown = static_cast<int>(offered.size());
    for (std::size_t i = 0; i < offered.size(); ++i) {
      labels.push_back(GameSettingCopy::presetName(offered[i]));
      if (current == offered[i]) shown = static_cast<int>(i);
    }
    if (!current) labels.push_back(GameSettingCopy::presetName(std::nullopt));
    auto* box = new QWidget(holder);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 3, 0, 3);
    column->setSpacing(12);
    column->addWidget(settingPicker(localized("Preset"), labels, shown,
                                    [editor, offered, current](int index) {
                                      // The extra entry stands for the present mix of settings and
                                      // has nothing to apply. Picking the preset that is already
                                      // current is ignored as well, because the picker reports
                                      // that too.
                                      if (index >= static_cast<int>(offered.size())) return;
                                      if (current == offered[std::size_t(index)]) return;
                                      editor.applyPreset(offered[std::size_t(index)]);
                                    },
                                    box),
                      0, Qt::AlignLeft);
    column->addWidget(settingNote(GameSettingCopy::presetExplanation(current, editor.snapshot), box));
    groups.push_back(group(localized("Preset"), {box}, holder));
  }
  if (QWidget* offer = playerSettingsRow(editor, holder))
    groups.push_back(group(localized(PlayerSettingsCopy::title), {offer}, holder));

  auto wordsRow = [&](K key, const std::optional<std::string>& explanation = std::nullopt)
      -> QWidget* {
    // Answers null for a setting that isn't offered, which group() drops. An explanation passed in
    // replaces the usual one; the recording row uses that to say why it can't be used.
    if (!editor.has(key)) return nullptr;
    const SettingWords words = GameSettingCopy::words(key).value_or(SettingWords{});
    return switchRow(words.title, key, editor,
                     withKey(editor, key, explanation.value_or(words.explanation), marked),
                     holder);
  };

  QWidget* frameRate = nullptr;
  if (editor.has(K::frameRateLimit)) {
    const std::int64_t limit = editor.integer(K::frameRateLimit);
    // The list is captured by the picker's handler, so an index picked later is looked up in the
    // same list the labels were made from. If the stored limit is not in it, the first entry is
    // shown.
    const std::vector<std::int64_t> options =
        Choices::frameRateOptions(editor.context.displayRate, limit);
    std::vector<std::string> labels;
    int shown = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
      labels.push_back(Choices::frameRateLabel(options[i], editor.context.displayRate));
      if (options[i] == limit) shown = static_cast<int>(i);
    }
    const SettingWords words = *GameSettingCopy::words(K::frameRateLimit);
    frameRate = new GameSettingRow(
        words.title, withKey(editor, K::frameRateLimit, words.explanation, marked), editor,
        settingPicker(words.title, labels, shown,
                      [editor, options](int index) {
                        editor.write(K::frameRateLimit,
                                     GameSettingValue::integer(options[std::size_t(index)]));
                      },
                      nullptr),
        holder);
  }
  // Null rows are allowed here: group() leaves them out, and with it the heading if none of the
  // three is offered.
  groups.push_back(group(localized("Frame rate"),
                         {frameRate, wordsRow(K::capOnBattery), wordsRow(K::lowLatency)}, holder));

  std::vector<QWidget*> display;
  if (editor.has(K::fullscreenCanvas)) {
    GameSettingRow::Options options = withKey(
        editor, K::fullscreenCanvas,
        localized("Draws the game at a fixed size and scales it to your display."),
        marked);
    options.experimental = true;
    display.push_back(switchRow(localized("Fullscreen canvas"), K::fullscreenCanvas, editor,
                                options, holder));
  }
  if (editor.has(K::canvasSize)) {
    const std::string current = editor.text(K::canvasSize);
    // labels and values run in parallel, with an empty value for Same as Settings in front, so the
    // first real size has index 1. An empty stored text selects index 0; a stored size that is not
    // among the choices leaves -1, and the picker shows no selection.
    std::vector<std::string> labels{localized("Same as Settings")};
    std::vector<std::string> values{""};
    int shown = current.empty() ? 0 : -1;
    bool leavesBars = false;
    for (const Resolution& size : Resolution::fullscreenChoices()) {
      const bool fits = editor.context.fitsScreen(size.width, size.height);
      labels.push_back(fits ? localized("%@ (fills the screen)", "", {size.displayText()})
                            : size.displayText());
      values.push_back(size.plainText());
      if (size.plainText() == current) {
        shown = static_cast<int>(values.size() - 1);
        // Judged for the stored size alone. On a screen of 1920 by 1200 a stored size of 1920 by
        // 1080 has a ratio of about 1.78 against 1.6, so the line about black bars appears under
        // the picker.
        leavesBars = !fits;
      }
    }
    auto* control = new QWidget(holder);
    auto* column = new QVBoxLayout(control);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(settingPicker(localized("Fullscreen size"), labels, shown,
                                    [editor, values](int index) {
                                      const std::string& value = values[std::size_t(index)];
                                      editor.write(K::canvasSize,
                                                   value.empty() ? GameSettingValue::useDefault()
                                                                 : GameSettingValue::text(value));
                                    },
                                    control),
                      0, Qt::AlignRight);
    if (leavesBars) {
      column->addWidget(textLine(localized("Leaves black bars on this display."), noteFont,
                                 Color::foil, control),
                        0, Qt::AlignRight);
    }
    display.push_back(new GameSettingRow(
        localized("Fullscreen size"),
        withKey(editor, K::canvasSize,
                localized("The game draws at this size and %@ scales it sharply to your display. "
                          "Smaller sizes run faster.",
                          "", {Brand::name}),
                marked),
        editor, control, holder));
  }
  if (editor.has(K::upscaling)) {
    // A stored text that names no known mode is shown as off; nothing is written until the player
    // picks a mode.
    const Upscaling mode = upscaling::fromRaw(editor.text(K::upscaling)).value_or(Upscaling::off);
    std::vector<std::string> labels;
    int shown = 0;
    for (const Upscaling each : upscaling::allCases()) {
      // Taken before the label is added, so the count of labels so far is the index this mode will
      // have. The handler maps the index back through the same allCases() order.
      if (each == mode) shown = static_cast<int>(labels.size());
      labels.push_back(localized(upscaling::title(each)));
    }
    GameSettingRow::Options options = withKey(
        editor, K::upscaling,
        GameSettingCopy::upscalingExplanation(mode, editor.hasCanvasSize(), editor.context.display),
        marked);
    options.experimental = true;
    display.push_back(new GameSettingRow(
        localized("Upscaling"), options, editor,
        settingPicker(localized("%@ (experimental)", "", {localized("Upscaling")}), labels, shown,
                      [editor](int index) {
                        editor.write(K::upscaling,
                                     GameSettingValue::text(std::string(rawValue(
                                         upscaling::allCases()[std::size_t(index)]))));
                      },
                      nullptr),
        holder));
  }
  if (editor.has(K::metalfxDLSS)) {
    GameSettingRow::Options options =
        withKey(editor, K::metalfxDLSS, GameSettingCopy::metalfxDLSSExplanation(), marked);
    options.experimental = true;
    options.warning = GameSettingCopy::metalfxDLSSWarning();
    if (editor.snapshot.metalfxBlocked)
      options.status = GameSettingCopy::metalfxBlocked(*editor.snapshot.metalfxBlocked);
    QPointer<GameSettingsSheet> self(this);
    // Turning it on waits for the confirmation; turning it off is written at once.
    QCheckBox* box = settingSwitch(
        localized("%@ (experimental)", "", {localized("MetalFX Upscaling")}),
        editor.boolean(K::metalfxDLSS), [self, editor](bool on) {
          if (!on) {
            editor.write(K::metalfxDLSS, GameSettingValue::boolean(false));
            return;
          }
          // The switch already looks on at this point although nothing is stored. When the
          // question closes, its dismiss call forces a rebuild, and the switch then shows whatever
          // was stored.
          if (self) self->askMetalFX(editor);
        });
    box->setObjectName("metalfxSwitch");
    display.push_back(
        new GameSettingRow(localized("MetalFX Upscaling"), options, editor, box, holder));
  }
  if (editor.has(K::frameGeneration)) {
    const SettingWords words = *GameSettingCopy::words(K::frameGeneration);
    GameSettingRow::Options options = withKey(editor, K::frameGeneration, words.explanation, marked);
    options.experimental = true;
    display.push_back(switchRow(words.title, K::frameGeneration, editor, options, holder));
  }
  if (editor.has(K::hideDX12)) {
    // The effective value, default included: a game for which Try DirectX 12 is on by default
    // pauses this row as well.
    const GameSettingValue tryValue = editor.value(K::tryDirectX12);
    const bool paused = editor.has(K::tryDirectX12) && tryValue == GameSettingValue::boolean(true);
    GameSettingRow* row = switchRow(
        localized("Use DirectX 11"), K::hideDX12, editor,
        withKey(editor, K::hideDX12,
                paused ? localized("Paused for this game while Try DirectX 12 is on. It applies "
                                   "again when you turn that off.")
                       : localized("Games that offer DirectX 12 and 11 pick 11, which %@ runs. "
                                   "Leave this on unless support asks you to change it.",
                                   "", {Brand::name}),
                marked),
        holder);
    // The row is disabled after it is built, so it keeps showing the stored state while it can't
    // be changed.
    if (paused) row->setEnabled(false);
    display.push_back(row);
  }
  if (editor.has(K::tryDirectX12)) {
    std::string explanation;
    if (!editor.snapshot.directX12Only) {
      explanation = localized("Lets the game use DirectX 12 on %@’s early support for it. Many "
                              "DirectX 12 games won’t start or will draw wrongly yet; if that "
                              "happens, turn this off. It overrides Use DirectX 11.",
                              "", {Brand::name});
    } else if (editor.snapshot.values.at(K::tryDirectX12) == GameSettingValue::boolean(false)) {
      explanation = localized("On by default, because %@ found only DirectX 12 in this game. "
                              "With it off, the game may not start.",
                              "", {Brand::name});
    } else {
      explanation = localized("On by default, because %@ found only DirectX 12 in this game. "
                              "%@’s DirectX 12 is experimental: if the game doesn’t start or "
                              "crashes, turn this off.",
                              "", {Brand::name, Brand::name});
    }
    GameSettingRow::Options options = withKey(editor, K::tryDirectX12, explanation, marked);
    options.experimental = true;
    display.push_back(switchRow(localized("Try DirectX 12"), K::tryDirectX12, editor, options,
                                holder));
  }
  groups.push_back(group(localized("Display"), display, holder));
  QWidget* tuning = nullptr;
  // Tuning has no setting key: its state sits beside the values in the snapshot and its switch
  // goes out through setTuning, so the row carries no tag or mark.
  if (const std::optional<TuningSwitch>& state = editor.snapshot.tuning) {
    const std::string title = TuningCopy::title();
    GameSettingRow::Options options;
    options.explanation = TuningCopy::footnote();
    options.status = TuningCopy::status(*state);
    tuning = new GameSettingRow(title, options, editor,
                                settingSwitch(title, state->armed,
                                              [editor](bool on) {
                                                if (editor.setTuning) editor.setTuning(on);
                                              }),
                                holder);
  }
  // A game this engine can't record shows its record row, read-only, saying why instead.
  QWidget* record = wordsRow(K::recordPerformance, editor.snapshot.recordingUnavailable);
  groups.push_back(group(localized("Measure"), {wordsRow(K::performanceHUD), record, tuning},
                         holder));
  // The page owns the groups from here on; the holder has to be deleted after this line, not
  // before, or it would take them along.
  QWidget* made = page(groups, nullptr);
  delete holder;
  return made;
}

void GameSettingsSheet::askMetalFX(const GameSettingsEditor& editor) {
  // With no offer in the snapshot the question opens with an unknown one, and the same offer goes
  // to both the confirmation and the dialog.
  const MetalFXUpscaling::Offer offer =
      editor.snapshot.metalfxUpscaling.value_or(MetalFXUpscaling::Offer::unknown());
  // Shared by the binding and the actions below, so they work on one state, which lives as long as
  // the dialog's closures do.
  auto confirmation = std::make_shared<MetalFXUpscaling::Confirmation>();
  confirmation->request(true, offer);
  MetalFXUpscalingDialog::Binding binding;
  binding.get = [confirmation] { return *confirmation; };
  binding.set = [confirmation](const MetalFXUpscaling::Confirmation& changed) {
    *confirmation = changed;
  };
  QPointer<GameSettingsSheet> self(this);
  MetalFXUpscalingDialog::Actions actions;
  actions.onTurnOn = [confirmation, editor] {
    // The same condition as the button's, checked again before anything is turned on.
    if (confirmation->confirm().value_or(false) && editor.turnOnMetalFXUpscaling)
      editor.turnOnMetalFXUpscaling();
  };
  actions.onCancel = [confirmation] { confirmation->cancel(); };
  actions.dismiss = [self] {
    if (!self) return;
    // Can be called from a button inside the dialog, because present() deletes the old dialog
    // later and not at once. Clearing the record makes refresh() rebuild, which sets the switch
    // back after a cancel.
    self->present(nullptr);
    self->builtSnapshot_.reset();
    self->refresh();
  };
  present(new MetalFXUpscalingDialog(editor.game ? editor.game->title : std::string(), offer,
                                     std::move(binding), std::move(actions)));
}

// ---- Input

QWidget* GameSettingsSheet::input(const GameSettingsEditor& editor) {
  auto* holder = new QWidget;
  const std::optional<GameSettingKey> marked = in_.marked;
  auto row = [&](K key, const std::string& title, const std::string& explanation) -> QWidget* {
    if (!editor.has(key)) return nullptr;
    return switchRow(title, key, editor, withKey(editor, key, explanation, marked), holder);
  };
  // The dereference needs an entry in the word table for the key; a key without one must not be
  // passed here.
  auto words = [](K key) { return *GameSettingCopy::words(key); };
  // The rows the help catalogue explains carry their topic.
  std::weak_ptr<AppModel> weak = in_.model;
  auto helped = [weak](GameSettingRow::Options options, const char* topic) {
    // Without a model nothing could open the help, so the options come back unchanged and the row
    // shows no help mark.
    if (weak.expired()) return options;
    options.helpTopic = topic;
    options.showHelp = [weak](std::optional<std::string> id, std::optional<std::string> query) {
      if (auto model = weak.lock()) model->showHelp(std::move(id), std::move(query));
    };
    return options;
  };
  QWidget* rawClicks = nullptr;
  if (editor.has(K::rawClicks)) {
    // True only when raw mouse input is offered and its effective value is off. The row then
    // explains that it needs raw mouse input and is disabled; on an engine that doesn't offer that
    // setting it stays usable.
    const bool rawOff = editor.has(K::rawMouse) &&
                        editor.value(K::rawMouse) == GameSettingValue::boolean(false);
    GameSettingRow* made = switchRow(
        words(K::rawClicks).title, K::rawClicks, editor,
        helped(withKey(editor, K::rawClicks,
                       rawOff ? GameSettingCopy::rawClicksNeedsRawMouse()
                              : words(K::rawClicks).explanation,
                       marked),
               "faster-clicks"),
        holder);
    if (rawOff) made->setEnabled(false);
    rawClicks = made;
  }
  QWidget* voice = nullptr;
  if (editor.has(K::voice)) {
    GameSettingRow::Options options =
        helped(withKey(editor, K::voice, words(K::voice).explanation, marked), "voice-chat");
    // The advice depends on the switch as well as on the microphone, so it is worked out anew with
    // each build.
    if (editor.snapshot.mic) options.status = microphoneAdvice(*editor.snapshot.mic, editor.boolean(K::voice));
    voice = switchRow(words(K::voice).title, K::voice, editor, options, holder);
  }
  QWidget* gameMode = nullptr;
  if (editor.has(K::gameMode)) {
    GameSettingRow::Options options =
        withKey(editor, K::gameMode, words(K::gameMode).explanation, marked);
    // A switch that is on says when the launch will start the game without GameMode.
    if (editor.snapshot.gameModeNotInEffect && editor.boolean(K::gameMode))
      options.warning = editor.snapshot.gameModeNotInEffect;
    gameMode = switchRow(words(K::gameMode).title, K::gameMode, editor, options, holder);
  }
  QWidget* made = page(
      {group(localized("Mouse and keyboard"),
             // Offered only by an engine that reads raw mouse input.
             {row(K::rawMouse, localized("Raw mouse input"),
                  localized("Reads your mouse directly at its full rate, without the desktop’s "
                            "pointer acceleration. Made for aiming. Turn it off if the pointer "
                            "drifts in menus.")),
              // No rows for the Command and Option keys: their settings are read only by the
              // Mac driver, which a Linux engine doesn't run, and a Linux keyboard has Ctrl
              // and Alt of its own.
              rawClicks},
             holder),
       group(localized("Controllers and headsets"),
             {gameMode, voice},
             holder)},
      nullptr);
  delete holder;
  return made;
}

// ---- Advanced

QWidget* GameSettingsSheet::advanced(const GameSettingsEditor& editor,
                                     const GameSettingsCommands& commands) {
  auto* holder = new QWidget;
  std::vector<QWidget*> groups;
  std::optional<GameModsState> mods;
  // A live sheet asks the model and a demo asks the function from its inputs. Either may have no
  // answer, and the tab then has no mods section.
  if (in_.model && !in_.model->isDemo && !in_.demoSnapshot)
    mods = in_.model->modsState(in_.gameID);
  else if (in_.demoMods)
    mods = in_.demoMods(in_.gameID);
  if (mods) {
    std::weak_ptr<AppModel> weak = in_.model;
    const std::string id = mods->gameID;
    QPointer<GameSettingsSheet> self(this);
    auto setMods = [weak, id, self](std::optional<std::vector<std::string>> names) {
      // Queued because the section that calls this is replaced by the rebuild. The model is told
      // first and the sheet refreshed second, so the comparison reads the new state.
      QMetaObject::invokeMethod(self.data(), [weak, id, names, self] {
        if (auto model = weak.lock()) model->setMods(names, id);
        if (self) self->refresh();
      }, Qt::QueuedConnection);
    };
    groups.push_back(new GameModsSection(
        {.state = *mods, .editor = editor, .showFolder = commands.showInFinder, .set = setMods},
        holder));
  }

  std::vector<QWidget*> processor;
  if (editor.has(K::cpuLimit)) {
    const std::int64_t current = editor.integer(K::cpuLimit);
    // Present value and core count both go into the choices. The handler captures this list, so
    // its index matches the labels made from it.
    const std::vector<std::int64_t> choices = Choices::coreChoices(editor.context.cores, current);
    std::vector<std::string> labels;
    int shown = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      labels.push_back(Choices::coreLabel(choices[i], editor.context.cores));
      if (choices[i] == current) shown = static_cast<int>(i);
    }
    processor.push_back(new GameSettingRow(
        localized("CPU cores"),
        withKey(editor, K::cpuLimit,
                localized("For games that misbehave on many cores. The game sees only this many."),
                in_.marked),
        editor,
        settingPicker(localized("CPU cores"), labels, shown,
                      [editor, choices](int index) {
                        editor.write(K::cpuLimit,
                                     GameSettingValue::integer(choices[std::size_t(index)]));
                      },
                      nullptr),
        holder));
  }
  if (editor.has(K::largeAddressAware)) {
    processor.push_back(switchRow(
        localized("Large address aware"), K::largeAddressAware, editor,
        withKey(editor, K::largeAddressAware,
                localized("For 32-bit games. Lets the game use 4 GB of memory instead of 2."),
                in_.marked),
        holder));
  }
  groups.push_back(group(localized("Processor and memory"), processor, holder));

  // Shown for a game in the library, and also when no game is known; a game outside the library
  // has no such group.
  if (!editor.game || editor.game->inLibrary) {
    GameSettingRow::Options run;
    run.explanation = localized("Runs another Windows program, like a patch or a mod manager, in "
                                "this game’s environment.");
    GameSettingRow::Options drive;
    drive.explanation =
        localized("The Windows drive this game sees, as a folder in the file manager.");
    groups.push_back(
        group(localized("Windows environment"),
              {new GameSettingRow(
                   localized("Run a Windows program"), run, editor,
                   quietButton(localized("Run a Windows Program…"), commands.runProgram, nullptr),
                   holder),
               new GameSettingRow(localized("C: drive"), drive, editor,
                                  quietButton(localized("Show C: Drive in the file manager"),
                                              commands.showCDrive, nullptr),
                                  holder)},
              holder));
  }
  // The kind travels as a plain number because openForms_ stores it that way.
  if (editor.has(K::environment))
    groups.push_back(pairsEditor(int(GamePairs::Kind::environment), editor, holder));
  if (editor.has(K::dxmt)) groups.push_back(pairsEditor(int(GamePairs::Kind::dxmt), editor, holder));
  QWidget* made = page(groups, nullptr);
  delete holder;
  return made;
}

QWidget* GameSettingsSheet::pairsEditor(int kindNumber, const GameSettingsEditor& editor,
                                        QWidget* parent) {
  const auto kind = static_cast<GamePairs::Kind>(kindNumber);
  const GameSettingKey key = GamePairs::key(kind);
  // The whole map is captured by the handlers below, since a write replaces all of a key's pairs
  // and not a single line. With A=1 and B=2 stored, removing A sends a map that holds just B=2.
  const StringMap pairs = editor.pairs(key);
  auto* box = new QWidget(parent);
  box->setObjectName(q(std::string("pairs:") + std::string(rawValue(key))));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  // Kept in the sheet and not in the widgets, because a rebuild deletes those; an open form is
  // built again as open.
  const bool open = std::find(openForms_.begin(), openForms_.end(), kindNumber) != openForms_.end();
  QPointer<GameSettingsSheet> self(this);
  QWidget* add = nullptr;
  if (!open) {
    add = quietButton(GamePairs::addTitle(kind), [self, kindNumber] {
      if (!self) return;
      self->openForms_.push_back(kindNumber);
      // Calls build() and not refresh(): an opened form is no change that refresh() compares, so
      // it would return without showing the form.
      QMetaObject::invokeMethod(self.data(), [self] {
        if (self) self->build();
      }, Qt::QueuedConnection);
    }, nullptr);
    add->setObjectName("addPair");
  }
  GameSettingRow::Options options;
  options.key = key;
  options.explanation = GamePairs::explanation(kind);
  options.marked = in_.marked == key;
  // The control is null while the form is open, so the add button gives way to it.
  column->addWidget(new GameSettingRow(GamePairs::title(kind), options, editor, add, box));
  for (const auto& [name, value] : pairs) {
    auto* row = new QWidget(box);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 0, 0, 0);
    line->setSpacing(8);
    auto* text = textLine(name + " = " + value, monoFont, Brand::creamColor, row, 1);
    text->setToolTip(q(value));
    line->addWidget(text, 1);
    // The name is copied into the closure, since the button outlives this loop.
    auto* remove = quietButton("−", [editor, key, pairs, name = name] {
      editor.write(key, GamePairs::removing(pairs, name));
    }, row);
    remove->setAccessibleName(q(localized("Remove %@", "", {name})));
    remove->setToolTip(q(localized("Remove %@", "", {name})));
    line->addWidget(remove);
    // These lines lie outside the setting's own row, which disables only itself, so a read-only
    // key has to be applied to them separately.
    if (editor.readOnly(key)) row->setEnabled(false);
    column->addWidget(row);
  }
  // Shown for information in a muted colour. These pairs have no remove button and are not part of
  // the map that is written back.
  if (auto profile = GamePairs::profileLine(editor.snapshot, kind))
    column->addWidget(textLine(*profile, monoFont, Color::ash, box));
  if (open) {
    auto* form = new QWidget(box);
    form->setObjectName("pairForm");
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(10, 0, 0, 0);
    formColumn->setSpacing(5);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    auto* name = new QLineEdit(form);
    name->setObjectName("pairName");
    name->setAccessibleName(q(localized("Name")));
    name->setPlaceholderText(q(GamePairs::namePrompt(kind)));
    auto* value = new QLineEdit(form);
    value->setObjectName("pairValue");
    value->setAccessibleName(q(localized("Value")));
    value->setPlaceholderText("value");
    fields->addWidget(name);
    fields->addWidget(textLine("=", monoFont, Color::ash, form));
    fields->addWidget(value);
    auto* problem = textLine({}, noteFont, Color::danger, form);
    problem->setObjectName("pairProblem");
    problem->hide();
    auto close = [self, kindNumber] {
      if (!self) return;
      auto& forms = self->openForms_;
      // Taken out of the list at once, while the rebuild waits for the next turn, because the
      // button that called this belongs to the form being removed. A rebuild that comes in between
      // already finds the form closed.
      forms.erase(std::remove(forms.begin(), forms.end(), kindNumber), forms.end());
      QMetaObject::invokeMethod(self.data(), [self] {
        if (self) self->build();
      }, Qt::QueuedConnection);
    };
    auto submit = [editor, kind, key, pairs, name, value, problem, close] {
      // Checks the entry against the pairs of this build. A problem is shown under the fields and
      // the form stays open with its text; otherwise the new value is written and the form closes.
      // With neither a problem nor a write nothing happens.
      const GamePairs::Added added = GamePairs::add(kind, pairs, name->text().toStdString(),
                                                    value->text().toStdString());
      if (added.problem) {
        problem->setText(*added.problem);
        problem->show();
        return;
      }
      if (!added.write) return;
      // The write is queued before the rebuild that close() queues, so the pair is stored by the
      // time that rebuild runs.
      editor.write(key, *added.write);
      close();
    };
    fields->addWidget(quietButton(localized("Cancel"), close, form));
    auto* addButton = quietButton(localized("Add"), submit, form);
    addButton->setObjectName("pairAdd");
    addButton->setEnabled(false);
    connect(name, &QLineEdit::textChanged, addButton, [addButton](const QString& text) {
      // A name of blanks alone keeps the button disabled. Return in either field goes to submit
      // without passing the button, so GamePairs::add() has to judge the name itself.
      addButton->setEnabled(!GamePairs::trimmed(text.toStdString()).empty());
    });
    connect(name, &QLineEdit::returnPressed, form, submit);
    connect(value, &QLineEdit::returnPressed, form, submit);
    formColumn->addLayout(fields);
    formColumn->addWidget(problem);
    column->addWidget(form);
    // Queued so that the field gets the focus after the new content has been shown; with the field
    // as context the call is dropped if it is deleted first.
    QMetaObject::invokeMethod(name, [name] { name->setFocus(Qt::OtherFocusReason); },
                              Qt::QueuedConnection);
  }
  return box;
}

// ---- Dialogs over the sheet

void GameSettingsSheet::present(QWidget* dialog) {
  // The one place where a question is opened, replaced or, with null, closed. The old dialog is
  // deleted later and not at once, because its own button is often what leads here.
  if (dialog_) dialog_->deleteLater();
  dialog_ = dialog;
  if (!dialog) {
    if (shade_) shade_->hide();
    return;
  }
  if (!shade_) {
    // Made on first use and then hidden and shown again. It covers the whole sheet, so clicks
    // beside the question don't reach the rows under it. The black has an alpha of 150 out of 255,
    // about 59 percent.
    shade_ = new QWidget(this);
    shade_->setObjectName("sheetShade");
    shade_->setAttribute(Qt::WA_StyledBackground);
    shade_->setAutoFillBackground(true);
    QPalette palette = shade_->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 150));
    shade_->setPalette(palette);
  }
  shade_->setGeometry(rect());
  shade_->show();
  shade_->raise();
  // Takes the dialog over. Giving a widget a new parent hides it, so it is shown below, after it
  // has its place.
  dialog->setParent(this);
  dialog->setAutoFillBackground(true);
  QPalette palette = dialog->palette();
  palette.setColor(QPalette::Window, qColor(Brand::raisedColor));
  dialog->setPalette(palette);
  // A question whose texts change after it opened (a removal's red line) is placed again.
  QPointer<QWidget> shown(dialog);
  placeAgainOnChange(*dialog, [this, shown] {
    // The pointer is empty once the dialog is deleted, and the comparison ignores a change in a
    // dialog that another has replaced.
    if (shown && shown == dialog_) placeDialog();
  });
  placeDialog();
  dialog->show();
  dialog->raise();
  dialog->setFocus(Qt::OtherFocusReason);
}

void GameSettingsSheet::presentRemoval(const RemoveGame::Kind& kind) {
  RemoveGameDialog::Calls calls = RemoveGameDialog::liveCalls(in_.gameID, in_.model);
  if (in_.demoSnapshot) calls.demo = true;
  QPointer<GameSettingsSheet> self(this);
  calls.dismiss = [self] {
    // Cancelling closes just the question and leaves the sheet open; the end of a removal, below,
    // closes the sheet.
    if (self) self->present(nullptr);
  };
  // Only the sheet that opened the dialog closes when its removal ends.
  calls.finished = [self] {
    if (self && self->in_.dismiss) self->in_.dismiss();
  };
  const std::optional<GameItem> game = currentGame();
  present(new RemoveGameDialog(game ? game->title : std::string(), kind, std::move(calls)));
}

void GameSettingsSheet::askReset() {
  const std::optional<GameItem> game = currentGame();
  // Has no parent yet; present() gives it the sheet.
  auto* dialog = new QWidget;
  QVBoxLayout* column = questionColumn(
      dialog, "resetQuestion", 440,
      Rules::resetAlertTitle(game ? std::optional(game->title) : std::nullopt));
  column->addWidget(textLine(Rules::resetAlertMessage(), messageFont, Brand::stoneColor, dialog));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->setSpacing(12);
  QPointer<GameSettingsSheet> self(this);
  buttons->addWidget(quietButton(localized("Cancel"), [self] {
    if (self) self->present(nullptr);
  }, dialog, 32));
  PrimaryButtonStyle compact;
  compact.compact = true;
  auto* reset = new PrimaryButton(q(localized("Reset")), compact, dialog);
  reset->setObjectName("resetConfirm");
  connect(reset, &KitButton::clicked, this, [self] {
    if (!self) return;
    // The question is closed before the settings are reset, so the rebuild that follows doesn't
    // have it on top. Its deletion is deferred, so the button being clicked outlives this handler.
    self->present(nullptr);
    self->resetConfirmed();
  });
  buttons->addWidget(reset);
  column->addLayout(buttons);
  present(dialog);
}

void GameSettingsSheet::resetConfirmed() {
  if (in_.demoSnapshot) {
    for (const GameSettingKey key : game_setting_key::settingKeys()) {
      auto own = in_.demoSnapshot->values.find(key);
      // Keys without a value are left out and not filled in, because a key in the map is what
      // makes a setting count as offered; adding one would make a new row appear.
      if (own == in_.demoSnapshot->values.end()) continue;
      auto fallback = in_.demoSnapshot->defaults.find(key);
      own->second = fallback != in_.demoSnapshot->defaults.end() ? fallback->second
                                                                 : GameSettingValue::useDefault();
    }
  } else if (in_.model) {
    in_.model->resetGameSettings(in_.gameID);
  }
  // The demo values or the model's have been changed by now, so refresh() finds the difference and
  // rebuilds.
  refresh();
}

std::vector<GameSettingRow*> GameSettingsSheet::rows() const {
  // Before the first build there is no scroll area, and the answer is empty.
  if (!scroll_ || !scroll_->widget()) return {};
  std::vector<GameSettingRow*> found;
  // The rows carry no meta-object of their own, so they are told apart by their type.
  for (QWidget* child : scroll_->widget()->findChildren<QWidget*>())
    if (auto* row = dynamic_cast<GameSettingRow*>(child)) found.push_back(row);
  return found;
}

bool GameSettingsSheet::runningNoticeShown() const { return notice_ != nullptr; }

void GameSettingsSheet::chooseFile(const std::string& title, const std::string& filter,
                                   std::function<void(std::string)> chosen) {
  // A chooser from the inputs takes the place of the system dialog.
  if (in_.chooseFile) {
    in_.chooseFile(title, filter, std::move(chosen));
    return;
  }
  auto* dialog = new QFileDialog(this, q(title), QString(), q(filter));
  dialog->setFileMode(QFileDialog::ExistingFile);
  // The dialog is opened without blocking and frees itself when it closes. A cancelled one sends
  // no selection, so the callback then isn't called.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QFileDialog::fileSelected, this, [chosen](const QString& file) {
    if (!file.isEmpty() && chosen) chosen(file.toStdString());
  });
  dialog->open();
}

void GameSettingsSheet::followAnchor() {
  if (!anchored_ || !scroll_) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  // With a range from 0 to 300, top scrolls to 0, center to 150 and bottom to 300. It is a rough
  // placement by tab, corrected for the exact row below.
  switch (Rules::scrollAnchor(*anchored_)) {
    case Rules::ScrollAnchor::top:
      bar->setValue(bar->minimum());
      break;
    case Rules::ScrollAnchor::center:
      bar->setValue((bar->minimum() + bar->maximum()) / 2);
      break;
    case Rules::ScrollAnchor::bottom:
      bar->setValue(bar->maximum());
      break;
  }
  // Where the anchor leaves the row partly out of view, it is brought in with its mark.
  for (GameSettingRow* row : rows()) {
    // Rows without a key are passed over too, since the anchor is known to be set here. The first
    // row with the key is shown with 6 pixels to spare above or below.
    if (row->key() != anchored_) continue;
    scroll_->ensureWidgetVisible(row, 0, 6);
    break;
  }
}

QSize GameSettingsSheet::sizeHint() const { return {width, heightForWidth(width)}; }

int GameSettingsSheet::heightForWidth(int available) const {
  QLayout* layout = this->layout();
  if (!layout) return height;
  // The height depends on the width because texts wrap. The result doesn't fall below the sheet's
  // standard height, so a short tab doesn't shrink the sheet.
  const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(available)
                                                 : layout->totalSizeHint().height();
  return std::max(height, needed);
}

void GameSettingsSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

void GameSettingsSheet::placeDialog() {
  if (!dialog_) return;
  // As wide as the question asks, as tall as its wrapped lines need at that width.
  const int across = std::clamp(dialog_->sizeHint().width(), dialog_->minimumWidth(),
                                dialog_->maximumWidth());
  const int tall = std::max(dialog_->sizeHint().height(), contentHeightAt(*dialog_, across));
  // Centred both ways, but not closer than 24 to the top. In a sheet 700 by 800, a question 440 by
  // 200 is put at 130, 300; one 780 tall would come out at 10 and is moved down to 24.
  dialog_->setGeometry((rect().width() - across) / 2, std::max(24, (rect().height() - tall) / 2),
                       across, tall);
}

void GameSettingsSheet::resizeEvent(QResizeEvent*) {
  // The shade has no layout to size it, so it follows the sheet here, and an open question is
  // centred again.
  if (shade_) shade_->setGeometry(rect());
  placeDialog();
}

}  // namespace ombrel
