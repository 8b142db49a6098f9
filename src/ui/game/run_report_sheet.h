// The full form in which the player tells how a game ran: the question, three verdicts, a
// note with its limit, the facts that go with the report, the masked logs where the game
// allows them, the one-time ask about sharing frame rates and a closing note. A game whose
// reports go to the players' list sends (after the model's undo wait) or passes the report on
// by mail; any other game's report is saved on this computer, and optionally mailed.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/uuid.h"
#include "core/preference_store.h"
#include "ui/game/run_report_copy.h"

class QCheckBox;
class QPlainTextEdit;
class QAbstractButton;

namespace ombrel {

class AppModel;
class TextBlock;
class VerdictChoice;

class RunReportSheet : public QWidget {
 public:
  static constexpr int sheetWidth = 520;

  struct Calls {
    std::function<RunReportCopy::FactSources(const std::string& gameID)> sources;
    // The game's title in the library, when it is there.
    std::function<std::optional<std::string>(const std::string& gameID)> rowTitle;
    std::function<bool(const std::string& gameID)> canSendOneTap;
    std::function<bool(const std::string& gameID)> canSendLogs;
    // Stores the report on this computer only; none when nothing was stored.
    std::function<std::optional<RunReport>(const std::string& gameID, RunVerdict verdict,
                                           const std::string& note, const UUID& reportID)>
        save;
    // Passes a stored report on by mail or as a public issue.
    std::function<void(const RunReport& report, RunReportChannel channel,
                       const std::optional<std::string>& repo)>
        share;
    // Records the report for the players' list; it leaves after the undo wait.
    std::function<void(const std::string& gameID, RunVerdict verdict, const std::string& note,
                       const UUID& reportID, bool withLogs)>
        record;
    std::function<void(const std::string& gameID, const UUID& reportID)> showWhatsSent;
    // Whether this computer's frame rates are shared now, and switching it on.
    std::function<bool()> sharing;
    std::function<void()> shareFrameRates;
    // Where the ask's answer is kept; none: neither read nor written.
    std::function<PreferenceStore*()> askStore;
    std::function<void()> dismiss;

    // The live model's: everything but `share` and `dismiss`.
    static Calls of(const std::shared_ptr<AppModel>& model);
  };

  struct Inputs {
    std::string gameID;
    std::optional<RunVerdict> verdict;
    std::string note;
    bool includeLogs = false;
    // Facts the creator gives; then none are taken from the model.
    std::optional<RunReportCopy::Facts> fixed;
    std::optional<std::string> repo;
    std::optional<bool> askFrameRates;
    std::optional<bool> demoListed;
    std::optional<bool> demoLogs;
    bool closing = false;
    // A demo model: its actions record nothing.
    bool demo = false;
  };

  enum class Ask { hidden, card, answer };

  RunReportSheet(Inputs inputs, Calls calls, QWidget* parent = nullptr);

  const std::optional<RunVerdict>& verdict() const { return verdict_; }
  std::string note() const;
  const UUID& reportID() const { return reportID_; }
  bool listed() const { return listed_; }
  bool offersLogs() const { return offersLogs_; }
  std::size_t noteLimit() const { return RunReportCopy::noteLimit(listed_); }
  bool closing() const { return closing_; }
  Ask ask() const { return ask_; }
  const std::optional<bool>& frameRatesAnswer() const { return answer_; }
  const std::optional<RunReportCopy::Facts>& facts() const { return facts_; }

  TextBlock* titleText() const { return title_; }
  VerdictChoice* choice(RunVerdict verdict) const;
  QPlainTextEdit* noteEditor() const { return editor_; }
  TextBlock* noteQuestionText() const { return question_; }
  // Empty while the counter hides.
  QString counterText() const;
  bool counterAtLimit() const;
  // Label and value of each included row, in order; empty without facts.
  std::vector<std::pair<QString, QString>> includedRows() const;
  QCheckBox* logsBox() const { return logs_; }
  QAbstractButton* whatsSentButton() const { return whatsSent_; }
  QAbstractButton* shareFrameRatesButton() const { return shareRates_; }
  QAbstractButton* keepFrameRatesButton() const { return keepRates_; }
  TextBlock* answerLine() const { return answerLine_; }
  TextBlock* closingNote() const { return closingNote_; }
  // Footer buttons: leading "Done" or "Send by Email…", trailing Send or "Send by Email…".
  QAbstractButton* leadingButton() const { return leading_; }
  QAbstractButton* gitHubButton() const { return gitHub_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* mainButton() const { return main_; }

  void pick(RunVerdict verdict);
  void send();
  void save(std::optional<RunReportChannel> channel);
  void answerFrameRates(bool share);

  // As tall as its wrapped texts need at its fixed width.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void noteChanged();
  void restate();
  void close();

  Inputs inputs_;
  Calls calls_;
  UUID reportID_ = UUID::random();
  std::optional<RunVerdict> verdict_;
  std::optional<RunReportCopy::Facts> facts_;
  bool listed_ = false;
  bool offersLogs_ = false;
  bool closing_ = false;
  bool shownOnce_ = false;
  Ask ask_ = Ask::hidden;
  std::optional<bool> answer_;

  QWidget* content_ = nullptr;
  QWidget* footer_ = nullptr;
  TextBlock* title_ = nullptr;
  std::vector<VerdictChoice*> choices_;
  TextBlock* question_ = nullptr;
  TextBlock* counter_ = nullptr;
  QWidget* noteBox_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  std::vector<std::pair<QString, QString>> rows_;
  QCheckBox* logs_ = nullptr;
  QAbstractButton* whatsSent_ = nullptr;
  QWidget* askCard_ = nullptr;
  QAbstractButton* shareRates_ = nullptr;
  QAbstractButton* keepRates_ = nullptr;
  TextBlock* answerLine_ = nullptr;
  TextBlock* closingNote_ = nullptr;
  QAbstractButton* leading_ = nullptr;
  QAbstractButton* gitHub_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  QAbstractButton* main_ = nullptr;
};

}  // namespace ombrel
