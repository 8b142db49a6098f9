/*
 * Decides what removing a game means for its files, and shows the dialog that asks for it. The
 * RemoveGame functions sort a game into a Kind from its store, its origin, where its program lies
 * and its stored library entry; that Kind then picks the wording and the path confirm() takes. The
 * dialog reaches the model through the Calls that liveCalls() builds. For a kind that may trash a
 * folder, the look runs first and confirming stays disabled until looked() has its answer.
 * confirm() then hands over to the store or starts the removal, whose callback closes the dialog
 * or shows the error.
 */
#include "ui/settings/remove_game_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/brand.h"
#include "base/error.h"
#include "base/paths.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "library/library_store.h"
#include "library/removal_plan.h"
#include "model/view/game_settings_snapshot.h"
#include "model/app_model.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace RemoveGame {
namespace {

// `path` lies inside `folder`: every component of the folder, then at least one more.
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // The comparison is on the text of the paths: `..` is folded away, but the disk isn't read and
  // links aren't followed. A relative path on either side is never inside.
  const std::filesystem::path normal = path.lexically_normal();
  std::filesystem::path base = folder.lexically_normal();
  if (!normal.is_absolute() || !base.is_absolute()) return false;
  // A folder written with a trailing slash ends in an empty component that would match nothing, so
  // `/a/b/` becomes `/a/b` first.
  if (base.filename().empty()) base = base.parent_path();
  auto item = normal.begin();
  // Going by whole components keeps `/a/bc/x` out of `/a/b`, which a plain prefix test would let
  // in.
  for (auto part = base.begin(); part != base.end(); ++part, ++item) {
    if (item == normal.end() || *item != *part) return false;
  }
  // Something must be left over after the folder's own components: `/a/b/x` is inside `/a/b`,
  // while `/a/b` and `/a/b/` are the folder itself.
  return item != normal.end() && !item->empty();
}

}  // namespace

// The place counts as external when the entry's installDir carries an external value; kind() then
// won't treat the game as installed here.
Place Place::of(const std::optional<LibraryEntry>& entry) {
  if (!entry) return {};
  return {entry->bottle, entry->installDir && entry->installDir->externalValue() != nullptr};
}

// The order of the tests matters. A known store decides first, whatever the program path is.
// Without one, the path must lie under the data root, then outside the store bottles, before the
// stored place is asked. Whatever can't be shown to be the app's own install falls back to
// reference, the kind that leaves the folder alone unless the player chooses otherwise.
Kind kind(const std::optional<Store>& store, const std::string& program,
          const std::optional<Origin>& origin, const Place& place, bool notInstalled) {
  if (store) {
    if (origin == Origin::imported) return Kind::storeFiles(*store);
    return notInstalled ? Kind::notInstalled(*store) : Kind::ofStore(*store);
  }
  if (program.empty()) return Kind::reference();
  const std::filesystem::path path(program);
  if (!inside(path, Paths::dataRoot())) return Kind::reference();
  // This comes before the external test, so a program inside a store's bottle is that store's
  // files even when its entry says external or names another bottle.
  for (const Store each : store::allCases()) {
    if (inside(path, Paths::bottle(BottleID(each)))) return Kind::storeFiles(each);
  }
  if (place.external) return Kind::reference();
  // With no bottle on record, lying under the data root is enough to be installed. With one, the
  // program must be inside that very bottle.
  if (!place.bottle) return Kind::installed();
  return inside(path, Paths::bottle(*place.bottle)) ? Kind::installed() : Kind::reference();
}

// A NotInstalled state counts only once the stores have been scanned. Added and imported games are
// left out whatever their state says.
bool isNotInstalledInStore(const GameItem& game) {
  return game.inLibrary && game.storesScanned && game.store && game.origin != Origin::added &&
         game.origin != Origin::imported && game.state.is<GameState::NotInstalled>();
}

// Loads the library file on each call. The id is first mapped to its canonical one, so an older id
// the file still maps finds the same entry; none when no entry matches.
std::optional<LibraryEntry> storedEntry(const std::string& gameID) {
  const LibraryFile file = LibraryStore::shared()->load();
  const std::string current = file.canonicalID(gameID);
  for (const LibraryEntry& entry : file.entries)
    if (entry.id.rawValue == current) return entry;
  return std::nullopt;
}

// Gathers the facts for the other overload from three sources: the program from the settings
// snapshot, store and origin from the current view, the place from the library file. A missing
// piece stays empty, and a game with neither store nor program ends as reference.
Kind kind(const std::string& gameID, AppModel& model) {
  std::string program;
  {
    const GameSettingsSnapshot facts = GameSettingsSnapshots::build(gameID, model);
    if (auto found = facts.values.find(GameSettingKey::program); found != facts.values.end()) {
      if (const auto* text = std::get_if<std::string>(&found->second.value)) program = *text;
    }
  }
  std::optional<Store> store;
  std::optional<Origin> origin;
  bool notInstalled = false;
  // Holding the view keeps `game`, which points into it, valid while it is read.
  const std::shared_ptr<const ViewState> view = model.currentView();
  if (const GameItem* game = view ? view->game(gameID) : nullptr) {
    store = game->store;
    origin = game->origin;
    notInstalled = isNotInstalledInStore(*game);
  }
  // A demo model never reads the real library file.
  const Place place = model.isDemo ? Place{} : Place::of(storedEntry(gameID));
  return kind(store, program, origin, place, notInstalled);
}

std::string heading(const Kind& kind) {
  using Case = Kind::Case;
  return kind.value == Case::store || kind.value == Case::installed
             ? localized("Uninstall")
             : localized("Remove from Library");
}

// The text must match what confirm() does for the same kind, since it tells the player what
// happens to the files.
std::string summary(const Kind& kind) {
  using Case = Kind::Case;
  const std::string store = kind.store ? store::title(*kind.store) : std::string();
  switch (kind.value) {
    case Case::store:
      return localized("%@ removes the game’s files after you confirm there.", "", {store});
    case Case::storeFiles:
      return localized("Its files stay in %@. To free the space, uninstall it there.", "",
                       {store});
    case Case::notInstalled:
      return localized("It isn’t installed, so no files change. If you install it in %@, it "
                       "comes back.",
                       "", {store});
    case Case::reference:
      return localized("The game’s folder stays where it is unless you choose otherwise.");
    case Case::installed:
      return localized(
          "Runs the game’s own uninstaller. If it has none, its folder goes to the Trash.");
  }
  return {};
}

std::string actionTitle(const Kind& kind) {
  using Case = Kind::Case;
  switch (kind.value) {
    case Case::store:
      // The fallback only keeps a Kind without a store from reading an empty optional.
      return localized("Uninstall in %@…", "", {store::title(kind.store.value_or(Store::steam))});
    case Case::installed:
      return localized("Uninstall…");
    default:
      return localized("Remove from Library…");
  }
}

}  // namespace RemoveGame

namespace {

TextBlock* text(const std::string& words, FontToken font, BrandColor color, QWidget* parent) {
  TextStyle style;
  style.font = font;
  style.color = color;
  return new TextBlock(words, style, parent);
}

}  // namespace

RemoveGameDialog::RemoveGameDialog(std::string title, RemoveGame::Kind kind, Calls calls,
                                   QWidget* parent)
    : QWidget(parent), kind_(std::move(kind)), calls_(std::move(calls)) {
  setObjectName("removeGameDialog");
  setFixedWidth(width);
  using Case = RemoveGame::Kind::Case;
  auto* column = new QVBoxLayout(this);
  column_ = column;
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(int(Space::s));
  TextStyle titleStyle;
  titleStyle.font = FontToken{17, FontWeight::semibold, FontDesign::serif};
  titleStyle.color = Brand::creamColor;
  titleStyle.heading = true;
  column->addWidget(new TextBlock(RemovalQuestion::alertTitle(title, kind_), titleStyle, this));
  auto* message = text(RemovalQuestion::alertMessage(kind_), FontToken{13, FontWeight::regular,
                                                                       FontDesign::standard},
                       Brand::stoneColor, this);
  message_ = message;
  column->addWidget(message);
  if ((kind_.value == Case::reference || kind_.value == Case::installed) && calls_.backsUpSaves) {
    column->addWidget(text(localized("%@ backs up the game’s saves first, except a folder far "
                                     "bigger than saves usually are. You can restore them in "
                                     "Settings › Games.",
                                     "", {Brand::name}),
                           FontToken{12, FontWeight::regular, FontDesign::standard},
                           Brand::stoneColor, this));
  }
  // Only a removal that may trash the game's folder looks at the disk first.
  looking_ = !calls_.demo && calls_.look &&
             (kind_.value == Case::reference || kind_.value == Case::installed);
  if (looking_) {
    lookingText_ =
        text(localized("Looking at the game’s folder…"),
             FontToken{12, FontWeight::regular, FontDesign::standard}, Brand::stoneColor, this);
    lookingText_->setObjectName("looking");
    column->addWidget(lookingText_);
  }
  // Added even while there is no problem: addTrashBox() finds its place in the column by this
  // widget, so it must be in the layout before the call below.
  problemText_ = text({}, FontToken{12, FontWeight::regular, FontDesign::standard},
                      Color::danger, this);
  problemText_->hide();
  column->addWidget(problemText_);
  // Without a look, the offer is already known from the calls; otherwise looked() adds the box.
  if (!looking_ && kind_.value == Case::reference && calls_.offersTrash) addTrashBox();
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(int(Space::s));
  buttons->addStretch(1);
  QuietButtonStyle quiet;
  quiet.height = 32;
  auto* cancelButton = new QuietButton(QString::fromStdString(localized("Cancel")), quiet, this);
  PrimaryButtonStyle primary;
  primary.compact = true;
  confirm_ = new PrimaryButton(QString::fromStdString(RemovalQuestion::confirmTitle(kind_)),
                               primary, this);
  buttons->addWidget(cancelButton);
  buttons->addWidget(confirm_);
  column->addSpacing(int(Space::xs));
  column->addLayout(buttons);
  connect(cancelButton, &KitButton::clicked, this, [this] { cancel(); });
  connect(confirm_, &KitButton::clicked, this, [this] { confirm(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { cancel(); });
  // Return and the keypad's Enter are separate keys in Qt, so each needs its own shortcut.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, [this] { confirm(); });
  }
  if (looking_) {
    // What the player confirms is what the look found before any confirm could be pressed.
    confirm_->setEnabled(false);
    // The answer may come after the dialog was cancelled and destroyed. Starting the look last
    // also means an answer given at once finds the widgets built and isn't undone by the disabling
    // above.
    QPointer<RemoveGameDialog> self(this);
    calls_.look([self](bool offersTrash, bool folderAbsent) {
      if (self) self->looked(offersTrash, folderAbsent);
    });
  }
}

void RemoveGameDialog::addTrashBox() {
  trash_ = new QCheckBox(QString::fromStdString(RemovalQuestion::trashFolderTitle()), this);
  trash_->setObjectName("alsoTrash");
  // Both inserts use the same index, so the later one ends up on top. With the problem text at 4,
  // the box takes 4, then the spacing takes 4, leaving spacing, box and problem at 4, 5 and 6.
  const int at = column_->indexOf(problemText_);
  column_->insertWidget(at, trash_);
  column_->insertSpacing(at, int(Space::xxs));
}

void RemoveGameDialog::looked(bool offersTrash, bool folderAbsent) {
  // Only the first answer counts; a second would add another box.
  if (!looking_) return;
  looking_ = false;
  calls_.offersTrash = offersTrash;
  // The question says what the look found: with no folder, nothing goes to the Trash.
  if (folderAbsent) message_->setText(RemovalQuestion::alertMessage(kind_, true));
  if (lookingText_) {
    lookingText_->hide();
    lookingText_->deleteLater();
    lookingText_ = nullptr;
  }
  if (kind_.value == RemoveGame::Kind::Case::reference && offersTrash) addTrashBox();
  confirm_->setEnabled(!working_);
  // Its host places it again at the height its lines need now.
  updateGeometry();
}

// The closures hold the model weakly, so an open dialog doesn't keep it alive. `dismiss` and
// `finished` aren't set here and are left to the caller.
RemoveGameDialog::Calls RemoveGameDialog::liveCalls(const std::string& gameID,
                                                    const std::shared_ptr<AppModel>& model) {
  Calls calls;
  // No model is treated as a demo: the box is offered, but confirming only closes the dialog.
  calls.demo = !model || model->isDemo;
  if (calls.demo) {
    calls.offersTrash = true;
    return calls;
  }
  std::weak_ptr<AppModel> weak = model;
  calls.uninstallInStore = [weak, gameID] {
    if (auto held = weak.lock()) held->openGameStore(gameID);
  };
  // Looked at as the dialog shows, off the main thread: the removal trashes only what the look
  // found before the player could confirm.
  auto confirmed = std::make_shared<Removal::Confirmed>();
  // Look and remove share `confirmed`. It is filled before `answer` runs, because the answer is
  // what enables confirming. A kind that isn't looked at passes it on as it was made.
  calls.look = [weak, gameID, confirmed](std::function<void(bool, bool)> answer) {
    if (auto held = weak.lock())
      held->askRemoval(gameID, [confirmed, answer](Removal::Asked asked) {
        *confirmed = std::move(asked.confirmed);
        answer(asked.offersFolderToTrash, asked.folderAbsent);
      });
  };
  calls.remove = [weak, gameID, confirmed](bool trashFolder, bool notInstalled,
                                           std::function<void(std::exception_ptr)> done) {
    if (auto held = weak.lock())
      held->removeGame(gameID, trashFolder, notInstalled, done, *confirmed);
  };
  calls.backsUpSaves = model->ports().saves && model->ports().saves->backsUpBeforeRemoval();
  return calls;
}

void RemoveGameDialog::confirm() {
  // The Enter shortcuts call this directly, past the button, so its disabled state has to be
  // tested here too.
  if (working_ || !confirm_->isEnabled()) return;
  if (calls_.demo) {
    if (calls_.dismiss) calls_.dismiss();
    return;
  }
  using Case = RemoveGame::Kind::Case;
  // The store does the uninstalling, so there is no result to wait for: the dialog closes and
  // `finished` runs straight away.
  if (kind_.value == Case::store) {
    if (calls_.uninstallInStore) calls_.uninstallInStore();
    // Copied first because dismissing may destroy the dialog and calls_ with it.
    std::function<void()> finished = calls_.finished;
    if (calls_.dismiss) calls_.dismiss();
    if (finished) finished();
    return;
  }
  working_ = true;
  problem_.reset();
  showProblem();
  confirm_->setEnabled(false);
  // An installed game agrees to the Trash by the question itself and has no box. A reference needs
  // the box shown and ticked; the other kinds always pass false.
  const bool trashFolder = kind_.value == Case::installed ||
                           (kind_.value == Case::reference && trash_ && trash_->isChecked());
  // A cancelled dialog is gone when the removal ends; the finish still reaches the sheet.
  QPointer<RemoveGameDialog> self(this);
  std::function<void()> dismiss = calls_.dismiss;
  std::function<void()> finished = calls_.finished;
  if (!calls_.remove) return;
  calls_.remove(trashFolder, kind_.value == Case::notInstalled,
                [self, dismiss, finished](std::exception_ptr error) {
                  if (!error) {
                    // `finished` runs even when the dialog is already gone; `dismiss` only while
                    // it still exists.
                    if (self && dismiss) dismiss();
                    if (finished) finished();
                    return;
                  }
                  if (!self) return;
                  // After a failure the dialog stays open and can be confirmed again; the next try
                  // clears the old message first.
                  self->working_ = false;
                  self->confirm_->setEnabled(true);
                  try {
                    std::rethrow_exception(error);
                  } catch (const std::exception& failure) {
                    self->problem_ = failure.what();
                  }
                  self->showProblem();
                });
}

// Only closes the dialog. A removal already running isn't stopped by it.
void RemoveGameDialog::cancel() {
  if (calls_.dismiss) calls_.dismiss();
}

// Shows problem_ as it stands now, or hides the line when there is none, so it must be called
// after each change to problem_.
void RemoveGameDialog::showProblem() {
  problemText_->setText(problem_.value_or(std::string()));
  problemText_->setVisible(problem_.has_value());
  // Its host places it again at the height its wrapped lines need; a size of its own from its
  // size hint would count each paragraph as one line.
  updateGeometry();
}

void RemoveGameDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

}  // namespace ombrel
