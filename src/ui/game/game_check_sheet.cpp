/*
 * Shows the sheet where a player asks whether a game runs, and keeps its widgets in step with
 * model_. Typing, examples, picks and lookup results change the model first; refresh() then throws
 * the scroll content away and builds it anew, so widgets hold no answer state of their own.
 * Lookups pass through follow(), which stops the run before, hands work to a background thread and
 * posts the outcome back to the main thread for finish() and refresh(). The index and context come
 * from build(), run at the first show; until then the answer area stays empty.
 */
#include "ui/game/game_check_sheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <thread>

#include "core/catalog.h"
#include "model/app_model.h"
#include "model/ports/vote_model.h"
#include "model/view/view_state.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/selectable_text.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

namespace Copy = GameCheckSheetCopy;

QString qs(const std::string& text) { return QString::fromStdString(text); }

TextStyle plain(double size, FontWeight weight, BrandColor color, int maxLines = 0) {
  TextStyle style;
  style.font = FontToken{size, weight, FontDesign::standard};
  style.color = color;
  style.maxLines = maxLines;
  return style;
}

TextBlock* sectionTitle(const std::string& text, QWidget* parent) {
  TextStyle style;
  style.font = TextStep::headline.font();
  style.color = Brand::creamColor;
  style.heading = true;
  return new TextBlock(text, style, parent);
}

QuietButton* quiet(const std::string& title, QWidget* parent) {
  QuietButtonStyle style;
  style.height = 28;
  return new QuietButton(qs(title), style, parent);
}

// The query field's box: cream at 5 % with a strong hairline.
class FieldBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the stroke whole: a box 36
    // high runs from 0.5 to 35.5, and the line covers 0 to 1 and 35 to 36 instead of being cut at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(qColor(Color::hairline(true, Environment::of(this).highContrast())), 1));
    painter.setBrush(qColor(Brand::creamColor, 0.05));
    painter.drawRoundedRect(box, 10, 10);
  }
};

// The field's clear button: the symbol alone, in stone.
class ClearButton : public KitButton {
 public:
  explicit ClearButton(QWidget* parent) : KitButton(parent) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The hover amount is used as a switch at 0.5, so the opacity jumps from 0.85 to 1 and is not
    // blended.
    painter.setPen(qColor(Brand::stoneColor, hoverAmount() > 0.5 ? 1 : 0.85));
    Symbols::draw(painter, "xmark.circle.fill", QRectF(rect()), 14);
  }
};

// A row button whose label is a view of its own.
PopoverRow* rowButton(QWidget* label, QWidget* parent) {
  auto* row = new PopoverRow({}, PopoverRowStyle{}, parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Callers may pass a label without a parent; from here the row owns it and deletes it.
  label->setParent(row);
  // Mouse events fall through the label to the row, so a click on the picture or the name still
  // presses the button.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(label);
  row->setMinimumHeight(label->sizeHint().height());
  return row;
}

}  // namespace

// Binds the sheet to the live app. The closures hold the model weakly, so an open sheet or a
// running lookup doesn't keep it alive, and each one has its own answer for a model that is gone.
// `ui` is held as a plain pointer and must outlive the use of these calls.
GameCheckSheet::Calls GameCheckSheet::Calls::of(const std::shared_ptr<AppModel>& model,
                                                LibraryUIState* ui) {
  Calls calls;
  std::weak_ptr<AppModel> weak = model;
  calls.sources = [weak] {
    GameCheckSheetModel::Sources sources;
    // Catalog, database and report board don't come from the model, so they are filled even
    // without one. The player's games, the stored computer facts and the engine need a current
    // view and otherwise keep their defaults.
    sources.catalog = *Catalog::profiles();
    sources.db = CompatDB::bundledShared();
    sources.board = PlayerReportBoard::shared();
    // Handed over as a function so that the live probe runs only if macFacts() finds it needs it.
    sources.currentMac = [](std::optional<std::string> engine) {
      return GameCheck::MacFacts::current(GameCheck::MacFacts::Probe::live(), std::move(engine));
    };
    if (const std::shared_ptr<AppModel> held = weak.lock()) {
      sources.demo = held->isDemo;
      if (const std::shared_ptr<const ViewState> view = held->currentView()) {
        sources.games = view->games.rows();
        sources.mac = view->mac;
        sources.engine = view->engine;
      }
    }
    return sources;
  };
  if (model) calls.steam = model->steamStore;
  calls.background = [weak](std::function<void(std::stop_token)> work) {
    if (const std::shared_ptr<AppModel> held = weak.lock()) held->spawnWindowWork(std::move(work));
  };
  calls.showSteamArtwork = [weak] {
    const std::shared_ptr<AppModel> held = weak.lock();
    // A missing model counts as yes here but as no in votingAvailable: artwork is a display
    // default, while a vote needs the model's port.
    return !held || held->settings().showSteamArtwork;
  };
  calls.select = [weak](const std::string& gameID) {
    if (const std::shared_ptr<AppModel> held = weak.lock()) held->select(gameID);
  };
  calls.votingAvailable = [weak] {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->ports().vote && held->ports().vote->inBuild();
  };
  if (ui) {
    calls.goHome = [ui] { ui->goHome(); };
    calls.vote = [ui] { ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::Vote{}}); };
  }
  return calls;
}

// The argument is moved into inputs_, so model_ is made from the member and not from the argument.
// This relies on inputs_ being declared before model_ in the class, as members are initialised in
// that order.
GameCheckSheet::GameCheckSheet(Inputs inputs, Calls calls, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      calls_(std::move(calls)),
      model_(inputs_.query, inputs_.lookup, inputs_.demo) {
  setObjectName("gameCheckSheet");
  setFixedWidth(sheetWidth);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* detail = new TextBlock(Copy::detail(), plain(12, FontWeight::regular, Brand::stoneColor), this);
  outer->addWidget(new SheetHeader(Copy::title(), {nullptr, detail}, this));

  // The query field.
  auto* fieldRow = new QHBoxLayout();
  fieldRow->setContentsMargins(24, 0, 24, 16);
  auto* box = new FieldBox(this);
  box->setFixedHeight(36);
  auto* inBox = new QHBoxLayout(box);
  inBox->setContentsMargins(12, 0, 12, 0);
  inBox->setSpacing(8);
  inBox->addWidget(new SymbolMark("magnifyingglass", 12,
                                  TextLevel::tertiaryColor(Environment::of(this).highContrast()), box,
                                  QSize(14, 14)),
                   0, Qt::AlignVCenter);
  field_ = new QLineEdit(box);
  field_->setObjectName("gameCheckField");
  field_->setFrame(false);
  field_->setPlaceholderText(qs(Copy::fieldPrompt()));
  field_->setAccessibleName(qs(Copy::fieldPrompt()));
  field_->setFont(qFont(TextStep::body.font()));
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, qColor(Brand::creamColor));
  palette.setColor(QPalette::PlaceholderText, qColor(Brand::stoneColor, 0.8));
  field_->setPalette(palette);
  // Done before the signal is connected, and from the model's text, so field and model start out
  // equal.
  field_->setText(qs(model_.text()));
  inBox->addWidget(field_, 1, Qt::AlignVCenter);
  clear_ = new ClearButton(box);
  clear_->setObjectName("gameCheckClear");
  clear_->setToolTip(qs(Copy::clear()));
  clear_->setAccessibleName(qs(Copy::clear()));
  inBox->addWidget(clear_, 0, Qt::AlignVCenter);
  fieldRow->addWidget(box);
  outer->addLayout(fieldRow);
  // textEdited fires for the player's typing only, not for QLineEdit::setText(). That keeps
  // setText() below from running the edit twice, and is why it has to tell the model itself.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.edit(text.toStdString());
    refresh();
  });
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    setText({});
    field_->setFocus(Qt::OtherFocusReason);
  });

  // The answers, scrolling.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("gameCheckScroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  // The content takes the viewport's width, so text wraps to the sheet and the horizontal bar can
  // stay off.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFixedHeight(scrollHeight);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  outer->addWidget(scroll_);
  sheetFade(scroll_);

  footer_ = new TextBlock({}, plain(12, FontWeight::regular,
                                   TextLevel::tertiaryColor(Environment::of(this).highContrast())),
                          this);
  footer_->setObjectName("gameCheckFooter");
  // Its longest sentence on one line beside Done, whichever the lookup shows.
  footer_->setMinimumWidth(460);
  auto* done = new SheetDoneButton(Copy::done(), false, [this] {
    if (calls_.dismiss) calls_.dismiss();
  }, this);
  done_ = done;
  outer->addWidget(new SheetFooter(footer_, done, this));

  // Whoever hands the sheet the keys hands them to its field, where the player types.
  setFocusProxy(field_);

  // Return asks Steam when it can, else closes; Escape closes.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    // Return and the keypad's Enter are separate keys in Qt, so each gets its shortcut. The
    // context limits both to moments when the sheet or one of its children has the focus.
    auto* enter = new QShortcut(QKeySequence(key), this);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, [this] { returnPressed(); });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (calls_.dismiss) calls_.dismiss();
  });

  // Nothing is built yet, so this first pass sets the footer and the clear button and leaves an
  // empty answer area.
  refresh();
}

// Asks the lookup to stop but doesn't wait for it. The worker may outlive the sheet, which is fine
// because it works on its own copies and reaches the sheet only through a QPointer checked on the
// main thread.
GameCheckSheet::~GameCheckSheet() {
  if (running_) running_->request_stop();
}

QSize GameCheckSheet::sizeHint() const {
  return QSize(sheetWidth, QWidget::sizeHint().height());
}

// Only a show that finds nothing built does the work and moves the focus, so hiding and showing
// the sheet again leaves text, answer and focus as they were. A caller that ran build() first gets
// no focus change from here.
void GameCheckSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (model_.built()) return;
  build();
  field_->setFocus(Qt::OtherFocusReason);
}

void GameCheckSheet::build() {
  if (model_.built()) return;
  // Without a sources call the sheet still builds, from empty sources.
  GameCheckSheetModel::Sources sources = calls_.sources ? calls_.sources() : GameCheckSheetModel::Sources{};
  // The inputs can only switch demo on for the sources; a demo flag the sources bring along stays
  // set.
  if (inputs_.demo) sources.demo = true;
  // Runs on the calling thread, so the index is complete before refresh() draws the first answer.
  model_.setBuilt(GameCheckSheetModel::build(sources));
  refresh();
  follow();
}

// Used by the clear button and the examples. It ends in the same model_.edit() as typing, so a
// pick and a lookup's result are dropped here too.
void GameCheckSheet::setText(const std::string& text) {
  field_->setText(qs(text));
  model_.edit(text);
  refresh();
}

// The order matters: the model records the request, follow() lets begin() turn the state to
// searching, and refresh() then draws the spinner. Drawn before follow(), the area would still
// show the old answer.
void GameCheckSheet::startLookup() {
  model_.startLookup();
  follow();
  refresh();
}

// Same order as startLookup(). If the index knows the chosen game, the model sets the answer at
// once and leaves its request alone, so follow() has nothing new to start and refresh() shows the
// card.
void GameCheckSheet::choose(const SteamSearchItem& item) {
  model_.choose(item);
  follow();
  refresh();
}

// A pick only changes which local match is the main one, so there is no lookup to follow.
void GameCheckSheet::pick(const std::string& entryID) {
  model_.pick(entryID);
  refresh();
}

void GameCheckSheet::returnPressed() {
  if (model_.canLookUp()) {
    startLookup();
  } else if (calls_.dismiss) {
    calls_.dismiss();
  }
}

// Called after anything that may have changed the model's task. Each new task is remembered, the
// run before it is stopped, and a thread starts only if the model's begin() accepts the task.
void GameCheckSheet::follow() {
  const LookupTask task = model_.task();
  if (task == started_) return;
  // Recorded before begin() is asked, so a task the model refuses, such as one in a demo, isn't
  // tried again on the next call.
  started_ = task;
  if (running_) running_->request_stop();
  running_.reset();
  if (!model_.begin(task)) return;
  running_ = std::make_shared<std::stop_source>();
  // Each run has its own stop source, shared by the sheet and the worker. Replacing running_ later
  // doesn't free the one this worker checks, and stopping an old run can't stop the new one.
  const std::shared_ptr<std::stop_source> stop = running_;
  QPointer<GameCheckSheet> self(this);
  // Everything the worker needs is copied in, as it must not read the sheet's members from another
  // thread.
  auto work = [self, stop, task, steam = calls_.steam,
               gameIDs = calls_.gameIDs](std::stop_token quitting) {
    // Quitting the app stops the lookup as a new question does.
    std::stop_callback onQuit(quitting, [stop] { stop->request_stop(); });
    LookupOutcome outcome;
    // Without a store the outcome is unreachable, but it still travels the posted path below, so
    // both cases reach the model in the same way.
    if (steam) {
      outcome = GameCheckSheetModel::runLookup(*task.request, *steam, gameIDs, stop->get_token());
    } else if (!stop->stop_requested()) {
      outcome.kind = LookupOutcome::Kind::unreachable;
    }
    // A stopped run posts nothing, which leaves the state to whatever replaced it.
    if (stop->stop_requested()) return;
    // Posted to the application object and not to the sheet, so the worker doesn't touch a widget
    // that may be gone. The queued call runs on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, stop, task, outcome = std::move(outcome)] {
          // Checked again because the sheet can close, or a newer task can start, between the
          // posting and this turn of the event loop. finish() compares the task as a third check.
          if (!self || stop->stop_requested()) return;
          self->model_.finish(task, outcome);
          self->refresh();
        },
        Qt::QueuedConnection);
  };
  if (calls_.background) {
    calls_.background(std::move(work));
  } else {
    // An empty stop token never fires, so on this path only the run's own stop source can end the
    // lookup.
    std::thread([work = std::move(work)] { work(std::stop_token()); }).detach();
  }
}

// An empty call means yes, so a sheet made without Calls::of shows artwork.
bool GameCheckSheet::showSteamArtwork() const {
  return !calls_.showSteamArtwork || calls_.showSteamArtwork();
}

GameCheckActions GameCheckSheet::actions() {
  GameCheckActions actions;
  QPointer<GameCheckSheet> self(this);
  actions.showGame = [self](const std::string& gameID) {
    if (!self) return;
    // Copied first because selecting, going home or dismissing may delete the sheet. After this
    // line nothing goes through `self`, so the remaining calls still run.
    Calls calls = self->calls_;
    if (calls.select) calls.select(gameID);
    if (calls.goHome) calls.goHome();
    if (calls.dismiss) calls.dismiss();
  };
  actions.vote = [self] {
    if (self && self->calls_.vote) self->calls_.vote();
  };
  actions.lookUp = [self] {
    if (self) self->startLookup();
  };
  // Says only that the sheet isn't a demo. Whether the text is worth a lookup is left to
  // startLookup(), which ignores text that is neither a name nor an app id.
  actions.canLookUp = !model_.demo();
  actions.canVote = !calls_.votingAvailable || calls_.votingAvailable();
  return actions;
}

// Makes a plain line and records it for areaLines(). Text blocks made directly, such as the offer
// beside the lookup button, are not in that list. The recorded pointers hold until the next
// refresh().
TextBlock* GameCheckSheet::line(const std::string& text, QWidget* parent) {
  auto* block = new TextBlock(text, plain(13, FontWeight::regular, Brand::stoneColor), parent);
  lines_.push_back(block);
  return block;
}

std::vector<std::string> GameCheckSheet::areaLines() const {
  std::vector<std::string> out;
  for (const TextBlock* block : lines_) out.push_back(block->text());
  return out;
}

// Replaces the whole answer area. The remembered pointers are cleared first because they point
// into the content about to go, and not every state sets them again: card_, for example, stays
// null while a lookup is searching.
void GameCheckSheet::refresh() {
  clear_->setVisible(!model_.text().empty());
  footer_->setText(model_.footerText());
  card_ = nullptr;
  offer_ = nullptr;
  examples_.clear();
  matches_.clear();
  steamRows_.clear();
  lines_.clear();
  macSummary_ = nullptr;
  engine_ = nullptr;
  // Rebuilt whole from the state, as every edit, pick and lookup change asks.
  const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
  // Has no parent until setWidget() takes ownership. It must be assigned before fillArea() and
  // addThisMac(), which use area_ as the parent of what they add.
  area_ = new QWidget();
  area_->setObjectName("gameCheckArea");
  area_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(area_);
  column->setContentsMargins(24, 0, 24, 24);
  column->setSpacing(24);
  if (model_.built()) fillArea(column);
  addThisMac(column);
  column->addStretch(1);
  // The old content may hold the button whose click brought us here: it goes on a later turn.
  if (QWidget* old = scroll_->takeWidget()) {
    // Keys keep reaching the sheet when the focused control goes with the old content.
    if (QWidget* focused = QApplication::focusWidget(); focused && old->isAncestorOf(focused))
      field_->setFocus(Qt::OtherFocusReason);
    // takeWidget() gave up ownership, so the old content has to be deleted here.
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(area_);
  // The scroll area gives its content a filled background; the sheet's panel shows through.
  area_->setAutoFillBackground(false);
  if (scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(scrolled);
}

// Chooses by the lookup's state. Idle shows the local answer and unreachable shows it below an
// error line, so a failed lookup costs the player nothing; searching, answer and results replace
// it.
void GameCheckSheet::fillArea(QVBoxLayout* column) {
  const GameCheckLookup& lookup = model_.lookup();
  switch (lookup.kind) {
    case GameCheckLookup::Kind::idle:
      addLocal(column);
      return;
    case GameCheckLookup::Kind::searching: {
      auto* row = new QHBoxLayout();
      row->setSpacing(8);
      row->addStretch(1);
      row->addWidget(Spinner::small(area_), 0, Qt::AlignVCenter);
      auto* asking = line(Copy::asking(), area_);
      asking->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
      // Fixed to the text's own width, so the two stretches centre spinner and text as one group.
      asking->setFixedWidth(asking->sizeHint().width());
      row->addWidget(asking, 0, Qt::AlignVCenter);
      row->addStretch(1);
      column->addLayout(row);
      return;
    }
    case GameCheckLookup::Kind::unreachable:
      column->addWidget(line(Copy::unreachable(), area_));
      addLocal(column);
      return;
    case GameCheckLookup::Kind::answer:
      // An answer state that carries no answer adds nothing.
      if (lookup.answer) addCard(column, *lookup.answer);
      return;
    case GameCheckLookup::Kind::results: {
      auto* section = new QVBoxLayout();
      section->setSpacing(8);
      section->addWidget(sectionTitle(Copy::onSteam(), area_));
      if (lookup.results.empty()) {
        // The text is trimmed here for the quotation only; the field keeps what was typed.
        section->addWidget(line(Copy::noSteamMatch(model_.trimmed()), area_));
      } else {
        section->addWidget(new TextBlock(Copy::chooseGame(),
                                         plain(12, FontWeight::regular, Brand::stoneColor), area_));
        auto* rows = new QVBoxLayout();
        rows->setSpacing(2);
        for (const SteamSearchItem& item : lookup.results) {
          auto* label = new QWidget();
          auto* parts = new QHBoxLayout(label);
          parts->setContentsMargins(8, 4, 8, 4);
          parts->setSpacing(12);
          parts->addWidget(new GameCheckThumbnail(item.appID, item.name, showSteamArtwork(), label));
          parts->addWidget(
              new TextBlock(item.name, plain(13, FontWeight::medium, Brand::creamColor, 1), label), 0,
              Qt::AlignVCenter);
          if (item.linuxVersion)
            parts->addWidget(new GameCheckTag(Copy::hasLinuxVersion(), Brand::vineColor, label), 0,
                             Qt::AlignVCenter);
          parts->addStretch(1);
          parts->addSpacing(12);
          PopoverRow* row = rowButton(label, area_);
          row->setAccessibleName(qs(item.name));
          // The item is captured by value: the loop's reference points into the model's lookup,
          // which choose() is about to replace.
          connect(row, &QAbstractButton::clicked, this, [this, item] { choose(item); });
          steamRows_.push_back(row);
          rows->addWidget(row);
        }
        section->addLayout(rows);
      }
      column->addLayout(section);
      return;
    }
  }
}

// Draws what the model can say without Steam. The first three kinds are a single block and return;
// an answer goes on to the parts below, which are optional and appear in a fixed order: near line,
// card, lookup offer, other matches.
void GameCheckSheet::addLocal(QVBoxLayout* column) {
  const GameCheckSheetModel::Local local = model_.localAnswer();
  using K = GameCheckSheetModel::Local::Kind;
  switch (local.kind) {
    case K::explanation: {
      auto* block = new QVBoxLayout();
      block->setSpacing(12);
      block->addWidget(new TextBlock(Copy::explanation(),
                                     plain(13, FontWeight::regular, Brand::creamColor), area_));
      block->addWidget(new TextBlock(
          Copy::tryOne(),
          plain(11.5, FontWeight::medium, TextLevel::tertiaryColor(Environment::of(this).highContrast())),
          area_));
      auto* examples = new QHBoxLayout();
      examples->setSpacing(8);
      for (const std::string& example : Copy::examples()) {
        QuietButton* button = quiet(example, area_);
        connect(button, &QAbstractButton::clicked, this, [this, example] { setText(example); });
        examples_.push_back(button);
        examples->addWidget(button);
      }
      examples->addStretch(1);
      block->addLayout(examples);
      column->addLayout(block);
      return;
    }
    case K::otherLink:
      column->addWidget(line(Copy::otherLink(), area_));
      return;
    case K::tooShort:
      column->addWidget(line(Copy::tooShort(), area_));
      return;
    case K::answer:
      break;
  }
  if (local.nearLine) column->addWidget(line(*local.nearLine, area_));
  if (local.answer) addCard(column, *local.answer);
  if (local.offersLookUp) {
    auto* offer = new QHBoxLayout();
    offer->setSpacing(12);
    offer->addWidget(
        new TextBlock(Copy::offer(), plain(12, FontWeight::regular, Brand::stoneColor), area_), 1,
        Qt::AlignVCenter);
    QuietButton* button = quiet(Copy::lookUpButton(), area_);
    button->setObjectName("gameCheckOffer");
    // In a demo the offer is still drawn, only disabled, so the layout is the same as in live use.
    button->setEnabled(!model_.demo());
    connect(button, &QAbstractButton::clicked, this, [this] { startLookup(); });
    offer->addWidget(button, 0, Qt::AlignVCenter);
    offer_ = button;
    column->addLayout(offer);
  }
  if (!local.others.empty()) {
    auto* section = new QVBoxLayout();
    section->setSpacing(8);
    section->addWidget(sectionTitle(Copy::otherMatches(), area_));
    auto* rows = new QVBoxLayout();
    rows->setSpacing(2);
    for (const auto& [match, answer] : local.others) {
      PopoverRow* row = rowButton(new GameCheckRow(answer, showSteamArtwork()), area_);
      row->setAccessibleName(qs(answer.title + ", " + answer.verdictTitle()));
      // Only the id is kept, by value, because `local` ends with this function and the click comes
      // later.
      connect(row, &QAbstractButton::clicked, this, [this, id = match.entry.id] { pick(id); });
      matches_.push_back(row);
      rows->addWidget(row);
    }
    section->addLayout(rows);
    // Counts matches the index found beyond its limit, so the line appears only when some are left
    // out.
    if (local.more >= 1)
      section->addWidget(new TextBlock(
          Copy::more(local.more),
          plain(12, FontWeight::regular, TextLevel::tertiaryColor(Environment::of(this).highContrast())),
          area_));
    column->addLayout(section);
  }
}

// Reached once at most in a refresh: either the lookup's answer or the local one is shown.
// actions() is called anew for each card, so whether voting is offered is asked again every time.
void GameCheckSheet::addCard(QVBoxLayout* column, const GameCheck::Answer& answer) {
  card_ = new GameCheckAnswerCard(answer, actions(), showSteamArtwork(), area_);
  column->addWidget(card_);
}

// Follows the answer in every lookup state once the context is built. The same summary and engine
// line also make up the block's accessible name, so a change to one text has to be made in both.
void GameCheckSheet::addThisMac(QVBoxLayout* column) {
  const std::optional<GameCheckSheetModel::Built>& built = model_.built();
  if (!built) return;
  const GameCheck::MacFacts& mac = built->context.mac;
  auto* block = new QWidget(area_);
  block->setObjectName("gameCheckThisMac");
  auto* lines = new QVBoxLayout(block);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(8);
  lines->addWidget(sectionTitle(Copy::thisMac(), block));
  // Selectable, so the facts can be copied into a question elsewhere.
  macSummary_ = new SelectableText(qs(mac.summary()),
                                   FontToken{13, FontWeight::regular, FontDesign::standard},
                                   Brand::creamColor, block);
  // Selecting the text with the mouse doesn't take the keyboard from the search field.
  macSummary_->setFocusPolicy(Qt::NoFocus);
  lines->addWidget(macSummary_);
  engine_ = new TextBlock(Copy::engineLine(mac.engineText()),
                          plain(12, FontWeight::regular, Brand::stoneColor), block);
  lines->addWidget(engine_);
  block->setAccessibleName(
      qs(Copy::thisMac() + ". " + mac.summary() + ". " + Copy::engineLine(mac.engineText())));
  column->addWidget(block);
}

// Paints the one background of the sheet; the scroll area, its viewport and the content are kept
// unfilled so that this colour shows through.
void GameCheckSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

}  // namespace ombrel
