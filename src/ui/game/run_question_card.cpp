/*
 * Lays out a question about a finished play, with three answer buttons and a close button, as
 * either a regular card or a single row. The constructor decides the form from the inputs and
 * builds one PageCard around it. Whether one tap sends shapes the hints, the footnote and the
 * row's alignment, and press() asks the same function again, so what a button says and what it
 * does agree. Results leave only through the callbacks, each of which may be empty.
 */
#include "ui/game/run_question_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/game/run_question_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/page_card.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr RunVerdict kVerdicts[] = {RunVerdict::great, RunVerdict::playable, RunVerdict::problems};

}  // namespace

RunQuestionCard::RunQuestionCard(Inputs inputs, Calls calls, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), calls_(std::move(calls)) {
  setObjectName("runQuestionCard");
  const RunQuestion& question = inputs_.question;
  const bool shortSession = question.isShortSession();
  const std::string titleLine = RunQuestionCopy::titleLine(inputs_.title, question.played);
  const bool sends = oneTapSends();

  // Called once, by whichever form is built, since each call adds to verdicts_. The buttons start
  // without a parent and are handed to the card or to the row's layout, which takes them into the
  // widget tree.
  auto makeButtons = [&] {
    std::vector<QWidget*> made;
    for (RunVerdict verdict : kVerdicts) {
      QuietButtonStyle style;
      style.height = 28;
      auto* button = new QuietButton(qs(RunVerdicts::title(verdict)), style);
      button->setObjectName(QString("runQuestion_%1").arg(qs(std::string(rawValue(verdict)))));
      const std::string hint = RunQuestionCopy::verdictHint(verdict, sends);
      button->setAccessibleDescription(qs(hint));
      // Qt tooltips detect rich text by themselves, so the text is escaped to show markup
      // characters literally.
      button->setToolTip(qs(hint).toHtmlEscaped());
      connect(button, &QAbstractButton::clicked, this, [this, verdict] { press(verdict); });
      verdicts_.push_back(button);
      made.push_back(button);
    }
    return made;
  };

  PageCard::Options options;
  const std::string notNow = RunQuestionCopy::notNowHelp();
  options.close = PageCardClose(notNow, notNow, [this] {
    if (calls_.notNow) calls_.notNow(inputs_.question.gameID());
  });
  if (sends) options.footnote = RunQuestionCopy::oneTapNote();

  if (!inputs_.compact) {
    options.title = titleLine;
    options.maxWidth = PageCardSize::regular;
    // For a short session the title line already tells how long the play lasted, so a played line
    // would say it twice. played_ then stays null, and the card gets no body.
    if (inputs_.saysPlayed && !shortSession) {
      played_ = new TextBlock(RunQuestionCopy::playedLine(inputs_.title, question.played),
                              cardBody());
      played_->setObjectName("runQuestionPlayed");
    }
    card_ = new PageCard(std::move(options), played_, nullptr, makeButtons(), this);
  } else {
    options.maxWidth = PageCardSize::wide;
    options.alignment = sends ? PageCard::Alignment::top : PageCard::Alignment::center;
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, sends ? int(PageCardSize::padding) : 0, 0);
    line->setSpacing(int(Space::s));
    TextStyle heading;
    heading.font = TextStep::headline.font();
    heading.color = Brand::creamColor;
    heading.maxLines = 1;
    heading.heading = true;
    // One row has no room for both facts: a short session shows only its length and any other only
    // the question. The tooltip and the accessible name carry the full title line.
    rowHeading_ = new TextBlock(shortSession ? RunQuestionCopy::closedLine(question.played)
                                             : RunQuestionCopy::question(inputs_.title),
                                heading, row);
    rowHeading_->setObjectName("runQuestionHeading");
    rowHeading_->setToolTip(qs(titleLine).toHtmlEscaped());
    line->addWidget(rowHeading_, 1);
    for (QWidget* button : makeButtons()) line->addWidget(button);
    card_ = new PageCard(std::move(options), row, nullptr, {}, this);
  }
  card_->surface(PageCardSurface::raised);
  setAccessibleName(qs(titleLine));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card_);
}

bool RunQuestionCard::oneTapSends() const {
  return RunQuestionCopy::oneTapSends(inputs_.canSendOneTap, inputs_.question.isShortSession(),
                                      inputs_.compact);
}

// Takes exactly one of two paths. When one tap sends, the answer goes out and the function returns
// even if no answer callback was set, so the report sheet does not open as a fallback. Otherwise
// the sheet opens with this verdict already picked.
void RunQuestionCard::press(RunVerdict verdict) {
  const std::string& gameID = inputs_.question.gameID();
  if (oneTapSends()) {
    if (calls_.answer) calls_.answer(gameID, verdict);
    return;
  }
  using Sheet = LibraryUIState::Sheet;
  if (calls_.show) calls_.show(Sheet{Sheet::RunReport{gameID, verdict, "", false}});
}

}  // namespace ombrel
