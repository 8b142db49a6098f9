/*
 * Builds the sheet where a player rates a run and adds a note, passes the result to callbacks and
 * asks to be dismissed. The constructor settles which facts are shown and whether the report is
 * listed; the listing then picks the note's limit, the closing note and what the footer's buttons
 * do. Later changes go through two methods that bring the widgets in line: restate() after a new
 * verdict or the start of closing, noteChanged() after an edit. send() and save() both set
 * closing_ first, so a report leaves the sheet once. Calls::of ties the callbacks to the app model
 * by weak pointer but sets neither share nor dismiss, and the sheet checks each callback before
 * using it.
 */
#include "ui/game/run_report_sheet.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/view/view_state.h"
#include "ui/game/verdict_choice.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/sheet_scroll.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The order here is the order of the choices on the sheet, from first to last in the row.
constexpr RunVerdict kVerdicts[] = {RunVerdict::great, RunVerdict::playable, RunVerdict::problems};

TextStyle plain(double size, FontWeight weight, BrandColor color) {
  TextStyle style;
  style.font = FontToken{size, weight, FontDesign::standard};
  style.color = color;
  return style;
}

// Sets a text level and leaves the color alone. noteChanged() counts on this: clearing the
// counter's color brings this level back.
TextStyle tertiary(double size = 12) {
  TextStyle style;
  style.font = FontToken{size, FontWeight::regular, FontDesign::standard};
  style.level = TextLevel::tertiary;
  return style;
}

// The note's box: its rounded fill and border, and the hint while the note is empty.
class NoteBox : public QWidget {
 public:
  // The editor arrives without a parent and is owned by the box from here on. strong is asked
  // again at each paint, so whoever changes its answer must also call update() on the box;
  // restate(), noteChanged() and the sheet's event filter do so.
  NoteBox(QPlainTextEdit* editor, std::function<bool()> strong, QWidget* parent)
      : QWidget(parent), editor_(editor), strong_(std::move(strong)) {
    // With the margins of 8 above and below, the editor gets 88 of the 104; a longer note scrolls
    // inside it instead of making the sheet grow.
    setFixedHeight(104);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 8, 7, 8);
    editor_->setParent(this);
    layout->addWidget(editor_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool highContrast = Environment::of(this).highContrast();
    const bool strong = strong_();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = strong ? 1.5 : 1;
    // A pen draws half its width on either side of the path, so the box moves in by that half:
    // 0.75 at a width of 1.5. Without it the outer half of the border would be cut off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, Radius::m, Radius::m);
    painter.fillPath(shape, qColor(Brand::canvasColor, 0.7));
    const QColor border = strong ? qColor(Brand::creamColor, highContrast ? 0.85 : 0.55)
                                 : qColor(Color::hairline(true, highContrast));
    painter.setPen(QPen(border, width));
    painter.drawPath(shape);
    // The hint is painted on the box, beneath the editor, which is a child and so is drawn on top.
    // It shows only because the constructor makes the editor's background transparent.
    if (editor_->document()->isEmpty()) {
      painter.setFont(qFont(FontToken{13, FontWeight::regular, FontDesign::standard}));
      painter.setPen(qColor(TextLevel::tertiaryColor(highContrast)));
      painter.drawText(QRectF(12, 8, width_() - 24, height() - 16),
                       Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                       qs(RunReportCopy::noteHint()));
    }
  }

 private:
  double width_() const { return width(); }
  QPlainTextEdit* editor_;
  std::function<bool()> strong_;
};

// The frame-rate ask's rounded panel.
class AskPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half of the 1-wide border, so that the whole line falls inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::m, Radius::m);
    painter.fillPath(shape, qColor(Brand::creamColor, 0.03));
    painter.setPen(QPen(qColor(Color::hairline(true, Environment::of(this).highContrast())), 1));
    painter.drawPath(shape);
  }
};

QuietButton* quiet(const std::string& title, double height, QWidget* parent = nullptr) {
  QuietButtonStyle style;
  style.height = height;
  return new QuietButton(qs(title), style, parent);
}

}  // namespace

// The callbacks hold the model weakly, so an open sheet doesn't keep it alive, and lock it only
// for the length of one call. Once the model is gone they answer with empty sources, no title,
// false, no report or no store, or do nothing.
RunReportSheet::Calls RunReportSheet::Calls::of(const std::shared_ptr<AppModel>& model) {
  Calls calls;
  std::weak_ptr<AppModel> weak = model;
  calls.sources = [weak](const std::string& gameID) {
    RunReportCopy::FactSources sources;
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held) return sources;
    if (const auto view = held->currentView()) sources.shown = view->runQuestion;
    sources.offered = held->offeredRunQuestion(gameID);
    sources.recent = held->recentSessionQuestion(gameID);
    sources.context = held->runContext(gameID);
    return sources;
  };
  calls.rowTitle = [weak](const std::string& gameID) -> std::optional<std::string> {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held) return std::nullopt;
    // The row pointer leads into the view, so the view is held in a local until the title has been
    // copied out.
    const auto view = held->currentView();
    const GameItem* row = view ? view->game(gameID) : nullptr;
    if (!row) return std::nullopt;
    return row->title;
  };
  calls.canSendOneTap = [weak](const std::string& gameID) {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->canShareReport(gameID);
  };
  calls.canSendLogs = [weak](const std::string& gameID) {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->canAttachLogs(gameID);
  };
  // Gives the recorded report back because the sheet's save() has to pass it on to share. An empty
  // result means there is nothing to share.
  calls.save = [weak](const std::string& gameID, RunVerdict verdict, const std::string& note,
                      const UUID& id) -> std::optional<RunReport> {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held) return std::nullopt;
    return held->recordReport(gameID, verdict, note, id, true, false);
  };
  // Unlike save, this goes through the model's report() with an undo window, returns nothing and
  // carries the player's choice about logs.
  calls.record = [weak](const std::string& gameID, RunVerdict verdict, const std::string& note,
                        const UUID& id, bool withLogs) {
    if (const std::shared_ptr<AppModel> held = weak.lock())
      held->report(gameID, verdict, note, id, AppModel::RunReportUndo::window, true, withLogs);
  };
  calls.showWhatsSent = [weak](const std::string& gameID, const UUID& id) {
    if (const std::shared_ptr<AppModel> held = weak.lock()) held->showReportLogs(gameID, id);
  };
  calls.sharing = [weak] {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->uiPreferences().shareFrameRates();
  };
  // Both steps are needed: the flag is what the sharing callback reads back, and the model is told
  // separately. A demo model changes neither.
  calls.shareFrameRates = [weak] {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held || held->isDemo) return;
    held->uiPreferences().setFlag(UIPreferences::Flag::shareFrameRates, true);
    held->setShareFrameRates(true);
  };
  // The lock ends when this returns, so the pointer is good only while something else holds the
  // model. The sheet asks for it at each use and doesn't keep it. A demo model gives null, so its
  // answer is never stored.
  calls.askStore = [weak]() -> PreferenceStore* {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held || held->isDemo) return nullptr;
    return &held->uiPreferences().store();
  };
  return calls;
}

RunReportSheet::RunReportSheet(Inputs inputs, Calls calls, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), calls_(std::move(calls)) {
  setObjectName("runReportSheet");
  setFixedWidth(sheetWidth);
  verdict_ = inputs_.verdict;
  // A sheet can start out closing: restate() at the end then disables the content and the footer,
  // and pick(), send() and save() return at once.
  closing_ = inputs_.closing;
  const std::string& gameID = inputs_.gameID;
  const bool fixed = inputs_.fixed.has_value();

  // Fixed facts replace the lookup altogether: the sources callback isn't called, so nothing from
  // the model can mix with them.
  RunReportCopy::FactSources sources;
  if (fixed)
    sources.fixed = inputs_.fixed;
  else if (calls_.sources)
    sources = calls_.sources(gameID);
  facts_ = RunReportCopy::facts(gameID, sources);
  // In a demo the model isn't asked and both answers are false; only the forced values in the
  // inputs can then list the report or offer logs.
  const bool canSend = !inputs_.demo && calls_.canSendOneTap && calls_.canSendOneTap(gameID);
  const bool canLogs = !inputs_.demo && calls_.canSendLogs && calls_.canSendLogs(gameID);
  listed_ = RunReportCopy::isListed(inputs_.demoListed, fixed, canSend);
  offersLogs_ =
      RunReportCopy::offersLogs(inputs_.demoLogs, inputs_.demoListed, fixed, canSend, canLogs);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  content_ = new QWidget();
  // In a window shorter than the sheet, the report scrolls above the footer's buttons.
  outer->addWidget(new SheetScroll(content_, this));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(28, 30, 28, 22);
  column->setSpacing(0);

  TextStyle titleStyle;
  titleStyle.font = TextStep::title2.font();
  titleStyle.color = Brand::creamColor;
  titleStyle.maxLines = 2;
  titleStyle.heading = true;
  title_ = new TextBlock(
      RunReportCopy::title(facts_, calls_.rowTitle ? calls_.rowTitle(gameID) : std::nullopt),
      titleStyle, content_);
  title_->setObjectName("runReportTitle");
  column->addWidget(title_);
  column->addSpacing(int(Space::l));

  auto* verdictRow = new QHBoxLayout();
  verdictRow->setSpacing(10);
  for (RunVerdict verdict : kVerdicts) {
    auto* choice = new VerdictChoice(verdict, content_);
    connect(choice, &QAbstractButton::clicked, this, [this, verdict] { pick(verdict); });
    choices_.push_back(choice);
    verdictRow->addWidget(choice, 1);
  }
  column->addLayout(verdictRow);
  column->addSpacing(int(Space::l));

  auto* questionLine = new QHBoxLayout();
  // Stays empty until restate() writes the question that suits the verdict. The counter beside it
  // is filled by noteChanged().
  question_ = new TextBlock({}, plain(13, FontWeight::medium, Brand::creamColor), content_);
  question_->setObjectName("runReportNoteQuestion");
  questionLine->addWidget(question_, 1);
  TextStyle counterStyle = tertiary();
  counterStyle.monospacedDigits = true;
  counter_ = new TextBlock({}, counterStyle, content_);
  counter_->setObjectName("runReportNoteCount");
  questionLine->addWidget(counter_, 0, Qt::AlignRight | Qt::AlignBottom);
  column->addLayout(questionLine);
  column->addSpacing(int(Space::xs));

  // Made without a parent, since the box built below takes it over.
  editor_ = new QPlainTextEdit();
  editor_->setObjectName("runReportNote");
  editor_->setFrameShape(QFrame::NoFrame);
  // The viewport, the editor and the Base color must all be see-through, or they would cover the
  // fill and the hint that the box paints underneath.
  editor_->viewport()->setAutoFillBackground(false);
  editor_->setAutoFillBackground(false);
  editor_->setFont(qFont(FontToken{13, FontWeight::regular, FontDesign::standard}));
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Text, qColor(Brand::creamColor));
  palette.setColor(QPalette::Base, Qt::transparent);
  editor_->setPalette(palette);
  editor_->setAccessibleDescription(qs(RunReportCopy::noteHint()));
  // Tab moves on to the next control instead of putting a tab into the note, so the sheet can be
  // worked by keyboard.
  editor_->setTabChangesFocus(true);
  // Lets eventFilter() repaint the box when focus comes or goes, as its border depends on focus.
  editor_->installEventFilter(this);
  // The text is set before textChanged is connected, because noteChanged() uses the box, which
  // doesn't exist yet. The call at the end of the constructor makes up for it. listed_ must be
  // known here, since it decides the limit.
  editor_->setPlainText(
      qs(RunReportCopy::clipped(inputs_.note, RunReportCopy::noteLimit(listed_))));
  noteBox_ = new NoteBox(
      editor_,
      [this] { return RunReportCopy::invitesNote(verdict_) || (editor_ && editor_->hasFocus()); },
      content_);
  column->addWidget(noteBox_);
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] { noteChanged(); });

  // Without facts the whole section is left out and rows_ stays empty.
  if (facts_) {
    column->addSpacing(int(Space::l));
    TextStyle heading = plain(13, FontWeight::medium, Brand::creamColor);
    heading.heading = true;
    auto* included = new TextBlock(RunReportCopy::includedHeading(), heading, content_);
    column->addWidget(included);
    column->addSpacing(int(Space::xxs));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(0);
    int at = 0;
    for (const RunReportCopy::Row& row :
         RunReportCopy::includedRows(*facts_, offersLogs_ && inputs_.includeLogs)) {
      rows_.push_back({qs(row.label), qs(row.value)});
      auto* cell = new QWidget(content_);
      auto* line = new QHBoxLayout(cell);
      line->setContentsMargins(0, 4, 0, 4);
      line->setSpacing(8);
      auto* label = new TextBlock(row.label, plain(12, FontWeight::regular, Brand::stoneColor), cell);
      label->setFixedWidth(66);
      line->addWidget(label, 0, Qt::AlignTop);
      auto* value = new TextBlock(row.value, plain(12.5, FontWeight::regular, Brand::creamColor), cell);
      line->addWidget(value, 1, Qt::AlignTop);
      // The grid doesn't ask its cells for their height at a width: each column's is known.
      const int valueWidth = (sheetWidth - 56 - 16) / 2 - 66 - 8;
      // The width is the sheet's less the side margins (28 + 28) and the column gap (16), halved,
      // less the label (66) and its spacing (8). A sheet 520 wide would give (520 - 72) / 2 - 74 =
      // 150. The 8 added to the height is the cell's own 4 above and 4 below. Change these sizes
      // together, or wrapped values get the wrong height.
      cell->setMinimumHeight(value->heightForWidth(valueWidth) + 8);
      cell->setAccessibleName(qs(row.label + ": " + row.value));
      // Fills the grid row by row, two cells to a row: the third cell has at = 2 and goes to row
      // 1, column 0.
      grid->addWidget(cell, at / 2, at % 2, Qt::AlignTop);
      ++at;
    }
    // Equal stretch keeps the two columns the same width, which the height calculation above takes
    // for granted.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
  }

  // logs_ and whatsSent_ are set only in here, so other code must check them for null, as send()
  // does.
  if (offersLogs_) {
    column->addSpacing(int(Space::m));
    logs_ = new QCheckBox(qs(RunReportCopy::logsTitle()), content_);
    logs_->setObjectName("runReportLogs");
    logs_->setFont(qFont(FontToken{13, FontWeight::regular, FontDesign::standard}));
    QPalette boxPalette = logs_->palette();
    boxPalette.setColor(QPalette::WindowText, qColor(Brand::creamColor));
    logs_->setPalette(boxPalette);
    logs_->setChecked(inputs_.includeLogs);
    column->addWidget(logs_);
    column->addSpacing(int(Space::xxs));
    auto* indented = new QVBoxLayout();
    indented->setContentsMargins(20, 0, 0, 0);
    indented->setSpacing(int(Space::xxs));
    indented->addWidget(new TextBlock(RunReportCopy::logsDetail(), tertiary(), content_));
    if (!fixed) {
      auto* button = new TextActionButton(qs(RunReportCopy::whatsSentTitle()), false, false, content_);
      button->setObjectName("runReportWhatsSent");
      button->setToolTip(qs(RunReportCopy::whatsSentHelp()).toHtmlEscaped());
      // Passes the same report ID that send() and save() use, so what is shown belongs to the
      // report this sheet will make.
      connect(button, &QAbstractButton::clicked, this, [this] {
        if (calls_.showWhatsSent) calls_.showWhatsSent(inputs_.gameID, reportID_);
      });
      indented->addWidget(button, 0, Qt::AlignLeft);
      whatsSent_ = button;
    }
    column->addLayout(indented);
  }

  // The frame-rate ask: forced either way, or once for a listed game while not sharing.
  if (inputs_.askFrameRates) {
    ask_ = *inputs_.askFrameRates ? Ask::card : Ask::hidden;
  } else {
    const bool sharing = calls_.sharing && calls_.sharing();
    // Without a store the question counts as not yet asked, and the listing and the sharing state
    // decide alone.
    PreferenceStore* store = calls_.askStore ? calls_.askStore() : nullptr;
    const bool asked = store && FrameRateAsk::wasAsked(*store);
    ask_ = FrameRateAsk::shouldAsk(listed_, sharing, asked) ? Ask::card : Ask::hidden;
  }
  // askCard_ and answerLine_ are made only in this branch. answerFrameRates() relies on it: it
  // touches them only while ask_ is card.
  if (ask_ == Ask::card) {
    column->addSpacing(int(Space::m));
    askCard_ = new AskPanel(content_);
    askCard_->setObjectName("frameRateAsk");
    auto* askColumn = new QVBoxLayout(askCard_);
    askColumn->setContentsMargins(int(Space::s), int(Space::s), int(Space::s), int(Space::s));
    askColumn->setSpacing(int(Space::xs));
    askColumn->addWidget(
        new TextBlock(FrameRateAsk::title(), plain(13, FontWeight::medium, Brand::creamColor), askCard_));
    auto* explanation = new TextBlock(FrameRateAsk::explanation(),
                                      plain(12, FontWeight::regular, Brand::stoneColor), askCard_);
    // As with the cells above, the height is worked out for the known width: the sheet less its
    // side margins of 56 and the panel's own padding on both sides.
    explanation->setMinimumHeight(explanation->heightForWidth(sheetWidth - 56 - 2 * int(Space::s)));
    askColumn->addWidget(explanation);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 2, 0, 0);
    buttons->setSpacing(8);
    auto* share = quiet(RunReportCopy::shareRatesTitle(), 28, askCard_);
    share->setObjectName("frameRateAskShare");
    auto* keep = quiet(RunReportCopy::keepRatesTitle(), 28, askCard_);
    keep->setObjectName("frameRateAskKeep");
    connect(share, &QAbstractButton::clicked, this, [this] { answerFrameRates(true); });
    connect(keep, &QAbstractButton::clicked, this, [this] { answerFrameRates(false); });
    buttons->addWidget(share);
    buttons->addWidget(keep);
    buttons->addStretch(1);
    askColumn->addLayout(buttons);
    shareRates_ = share;
    keepRates_ = keep;
    column->addWidget(askCard_);
    // Sits hidden right below the card and takes its place once the player has answered.
    answerLine_ = new TextBlock({}, plain(12, FontWeight::regular, Brand::stoneColor), content_);
    answerLine_->setObjectName("frameRateAnswer");
    answerLine_->hide();
    column->addWidget(answerLine_);
  }

  column->addSpacing(int(Space::m));
  closingNote_ = new TextBlock(listed_ ? RunReportCopy::listNote() : RunReportCopy::savedNote(),
                               tertiary(), content_);
  closingNote_->setObjectName("runReportClosingNote");
  column->addWidget(closingNote_);

  // The footer.
  auto* leading = new QWidget();
  auto* leadingRow = new QHBoxLayout(leading);
  leadingRow->setContentsMargins(0, 0, 0, 0);
  leadingRow->setSpacing(int(Space::s));
  auto* first = quiet(listed_ ? RunReportCopy::mailTitle() : RunReportCopy::doneTitle(), 32, leading);
  first->setObjectName("runReportLeading");
  // For a listed report this button saves and shares by mail, as sending is the main button's job.
  // Otherwise it is the plain way to finish: an empty channel makes save() record the report and
  // share nothing.
  connect(first, &QAbstractButton::clicked, this, [this] {
    save(listed_ ? std::optional(RunReportChannel::mail) : std::nullopt);
  });
  leadingRow->addWidget(first);
  leading_ = first;
  if (inputs_.repo) {
    auto* gitHub = quiet(RunReportCopy::gitHubTitle(), 32, leading);
    gitHub->setObjectName("runReportGitHub");
    gitHub->setToolTip(qs(RunReportCopy::gitHubHelp()).toHtmlEscaped());
    connect(gitHub, &QAbstractButton::clicked, this,
            [this] { save(RunReportChannel::gitHub); });
    leadingRow->addWidget(gitHub);
    gitHub_ = gitHub;
  }
  auto* trailing = new QWidget();
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(int(Space::s));
  auto* cancel = quiet(RunReportCopy::cancelTitle(), 32, trailing);
  cancel->setObjectName("runReportCancel");
  connect(cancel, &QAbstractButton::clicked, this, [this] { close(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape works while the focus is on the sheet or anything inside it, the note's editor
  // included, and not from elsewhere in the window.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { close(); });
  trailingRow->addWidget(cancel);
  cancel_ = cancel;
  auto* main = new SheetDoneButton(listed_ ? RunReportCopy::sendTitle() : RunReportCopy::mailTitle(),
                                   true, {}, trailing);
  main->setStyle(PrimaryButtonStyle{.compact = true, .glow = false});
  main->setObjectName("runReportSend");
  // A listed report goes out through send(). Any other is saved and shared by mail, so mail moves
  // here from the leading button and the footer never shows it twice.
  connect(main, &QAbstractButton::clicked, this, [this] {
    if (listed_)
      send();
    else
      save(RunReportChannel::mail);
  });
  trailingRow->addWidget(main);
  main_ = main;
  footer_ = new SheetFooter(leading, trailing, this);
  outer->addWidget(footer_);

  // These two come last because they use widgets made throughout the constructor: the counter and
  // the box in the first, the leading and main buttons and the footer in the second.
  noteChanged();
  restate();
}

std::string RunReportSheet::note() const { return editor_->toPlainText().toStdString(); }

VerdictChoice* RunReportSheet::choice(RunVerdict verdict) const {
  for (VerdictChoice* made : choices_)
    if (made->verdict() == verdict) return made;
  return nullptr;
}

// isVisible() is false for every child until the sheet itself is on screen. isHidden() tells only
// whether the counter was hidden on purpose, so its text can be read before the sheet is shown.
QString RunReportSheet::counterText() const {
  return counter_->isVisible() || !counter_->isHidden() ? qs(counter_->text()) : QString();
}

bool RunReportSheet::counterAtLimit() const { return RunReportCopy::atLimit(note(), noteLimit()); }

std::vector<std::pair<QString, QString>> RunReportSheet::includedRows() const { return rows_; }

// A verdict can be changed freely until closing starts. One that invites a note also moves the
// focus to the editor, so the player can type straight away.
void RunReportSheet::pick(RunVerdict verdict) {
  if (closing_) return;
  verdict_ = verdict;
  restate();
  if (RunReportCopy::invitesNote(verdict)) editor_->setFocus(Qt::OtherFocusReason);
}

// Keeps the note within its limit by cutting the end, wherever the edit was made: typing in the
// middle of a full note pushes out its last character.
void RunReportSheet::noteChanged() {
  const std::size_t limit = noteLimit();
  const std::string text = note();
  const std::string kept = RunReportCopy::clipped(text, limit);
  if (kept != text) {
    // Setting the text below would emit textChanged and run this method again from inside itself.
    const QSignalBlocker quiet(editor_);
    QTextCursor cursor = editor_->textCursor();
    // Setting the text sends the cursor to the start, so its place is kept here, held to the end
    // of the shortened text. After a paste that leaves it at 2,005 in a note of plain letters cut
    // to 2,000, it goes to 2,000. Positions count UTF-16 units while the limit counts characters
    // as seen, so the bound comes from the string's size and not from the limit.
    const int position = std::min(cursor.position(), int(qs(kept).size()));
    editor_->setPlainText(qs(kept));
    cursor = editor_->textCursor();
    cursor.setPosition(position);
    editor_->setTextCursor(cursor);
  }
  const auto count = RunReportCopy::noteCount(kept, limit);
  counter_->setText(count.value_or(std::string()));
  counter_->setHidden(!count);
  TextStyle style = counter_->style();
  // No color at all, rather than a second fixed one, lets the style's own tertiary level apply
  // again once the note is below the limit.
  style.color = RunReportCopy::atLimit(kept, limit) ? std::optional(Color::foil) : std::nullopt;
  counter_->setStyle(style);
  // The hint belongs to the box, so it has to repaint when the note becomes empty or stops being
  // so.
  noteBox_->update();
}

// Brings all that depends on verdict_ and closing_ into line and may be called at any time after
// construction. Call it after changing either one.
void RunReportSheet::restate() {
  // With no verdict yet the comparison is false for each choice, so none is selected.
  for (VerdictChoice* made : choices_) made->setSelected(made->verdict() == verdict_);
  question_->setText(RunReportCopy::noteQuestion(verdict_));
  editor_->setAccessibleName(qs(RunReportCopy::noteQuestion(verdict_)));
  // The ways to finish need a verdict. Cancel isn't among them and stays usable until closing
  // starts.
  const bool picked = verdict_.has_value();
  leading_->setEnabled(picked);
  if (gitHub_) gitHub_->setEnabled(picked);
  main_->setEnabled(picked);
  content_->setEnabled(!closing_);
  footer_->setEnabled(!closing_);
  noteBox_->update();
}

void RunReportSheet::send() {
  if (!verdict_ || closing_) return;
  // Set before the callbacks run, so a second click, or one that arrives while they are at work,
  // ends at the check above.
  closing_ = true;
  restate();
  const std::string text = RunReportCopy::trimmed(note());
  // The box is read now, at the moment of sending; where logs aren't offered there is no box and
  // the answer is false.
  const bool withLogs = offersLogs_ && logs_ && logs_->isChecked();
  if (calls_.record) calls_.record(inputs_.gameID, *verdict_, text, reportID_, withLogs);
  if (calls_.dismiss) calls_.dismiss();
}

// The report is saved first and shared only if that gave one back and a channel was chosen. The
// sheet is dismissed either way. The logs box plays no part here.
void RunReportSheet::save(std::optional<RunReportChannel> channel) {
  if (!verdict_ || closing_) return;
  closing_ = true;
  restate();
  const std::string text = RunReportCopy::trimmed(note());
  std::optional<RunReport> report;
  if (calls_.save) report = calls_.save(inputs_.gameID, *verdict_, text, reportID_);
  if (report && channel && calls_.share) calls_.share(*report, *channel, inputs_.repo);
  // Dismissing stays the last step, after which no member is used, because the caller decides what
  // becomes of the sheet.
  if (calls_.dismiss) calls_.dismiss();
}

// Leaves without recording anything; the verdict and the note are dropped.
void RunReportSheet::close() {
  if (calls_.dismiss) calls_.dismiss();
}

// Moves the ask from card to answer a single time, so a second click on either button does
// nothing.
void RunReportSheet::answerFrameRates(bool share) {
  if (ask_ != Ask::card) return;
  ask_ = Ask::answer;
  answer_ = share;
  askCard_->hide();
  answerLine_->setText(share ? FrameRateAsk::sharedText() : FrameRateAsk::keptText());
  TextStyle style = answerLine_->style();
  style.color = share ? Brand::vineColor : Brand::stoneColor;
  answerLine_->setStyle(style);
  answerLine_->show();
  // With fixed facts or in a demo the answer shows on the sheet, but nothing is stored or switched
  // on.
  if (inputs_.fixed || inputs_.demo) return;
  if (PreferenceStore* store = calls_.askStore ? calls_.askStore() : nullptr)
    FrameRateAsk::markAsked(*store);
  // Either answer has been marked as asked by now, so declining counts too; only a yes goes on to
  // change the sharing setting.
  if (!share) return;
  if (calls_.sharing && calls_.sharing()) return;
  if (calls_.shareFrameRates) calls_.shareFrameRates();
}

void RunReportSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first showing moves the focus, so hiding and showing the sheet again leaves it where
  // the player had it.
  if (shownOnce_) return;
  shownOnce_ = true;
  // The zero timer puts the focus off until the show event has been dealt with. With the editor as
  // its context, the call is dropped if the editor is deleted first.
  if (!inputs_.fixed && RunReportCopy::invitesNote(verdict_))
    QTimer::singleShot(0, editor_, [editor = editor_] { editor->setFocus(Qt::OtherFocusReason); });
}

void RunReportSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

// Only watches: the event still goes on to the editor, which needs it to show and hide its own
// cursor.
bool RunReportSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    noteBox_->update();
  return QWidget::eventFilter(watched, event);
}

// The width is fixed and texts wrap, so the height is asked of the layout at exactly that width.
QSize RunReportSheet::sizeHint() const {
  return {sheetWidth, layout()->totalHeightForWidth(sheetWidth)};
}

}  // namespace ombrel
