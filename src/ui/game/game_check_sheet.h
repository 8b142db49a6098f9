// The "Will it run?" sheet of the library window: a field for a game's name, Steam link or
// app id, the answer from what the app knows here, an optional lookup on Steam that sends only
// the name or the app id and only when the player asks, and this computer's facts. The state
// is a GameCheckSheetModel; the lookup runs off the main thread, one task at a time, and
// writes nothing once a newer question or the sheet's closing has replaced it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "ui/game/game_check_answer_card.h"
#include "ui/game/game_check_sheet_model.h"

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace ombrel {

class AppModel;
class LibraryUIState;
class SelectableText;
class TextBlock;

class GameCheckSheet : public QWidget {
 public:
  static constexpr int sheetWidth = 640;
  static constexpr int scrollHeight = 420;

  struct Calls {
    // What the index and context are worked out from, asked once, when the sheet first shows.
    std::function<GameCheckSheetModel::Sources()> sources;
    // Steam's store; none: a lookup finds Steam unreachable.
    std::shared_ptr<SteamStoreClient> steam;
    SteamGameIDs gameIDs;
    // Runs the lookup off the main thread; by default on a thread of its own.
    std::function<void(std::function<void(std::stop_token)>)> background;
    std::function<bool()> showSteamArtwork;
    std::function<void(const std::string& gameID)> select;
    std::function<void()> goHome;
    std::function<void()> vote;
    // Whether this copy can vote at all; yes when empty.
    std::function<bool()> votingAvailable;
    std::function<void()> dismiss;

    // The live model's and window's: sources, Steam, selection, home, the vote sheet and the
    // model's workers. `dismiss` is the presenter's.
    static Calls of(const std::shared_ptr<AppModel>& model, LibraryUIState* ui);
  };

  struct Inputs {
    std::optional<std::string> query;
    GameCheckLookup lookup;
    // A demo model: no Steam traffic, and the given lookup state stays.
    bool demo = false;
  };

  GameCheckSheet(Inputs inputs, Calls calls, QWidget* parent = nullptr);
  ~GameCheckSheet() override;

  const GameCheckSheetModel& model() const { return model_; }
  // Works out the index and context when that was not done yet; showing the sheet does it.
  void build();
  // The same as typing: a new text in the field.
  void setText(const std::string& text);
  void startLookup();
  void choose(const SteamSearchItem& item);
  void pick(const std::string& entryID);
  // Return: a lookup when one can start, else closing.
  void returnPressed();
  bool doneIsDefault() const { return !model_.canLookUp(); }

  QLineEdit* field() const { return field_; }
  QAbstractButton* clearButton() const { return clear_; }
  QWidget* answerArea() const { return area_; }
  TextBlock* footerText() const { return footer_; }
  SelectableText* macSummary() const { return macSummary_; }
  TextBlock* engineText() const { return engine_; }
  // The answer card shown now; null without one.
  GameCheckAnswerCard* card() const { return card_; }
  QAbstractButton* offerButton() const { return offer_; }
  // The buttons of "Try one", "Other matches" and "On Steam", in order.
  const std::vector<QAbstractButton*>& exampleButtons() const { return examples_; }
  const std::vector<QAbstractButton*>& matchButtons() const { return matches_; }
  const std::vector<QAbstractButton*>& steamButtons() const { return steamRows_; }
  // The plain lines the answer area shows ("Type at least two letters.", …), in order.
  std::vector<std::string> areaLines() const;

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void fillArea(QVBoxLayout* column);
  void addLocal(QVBoxLayout* column);
  void addCard(QVBoxLayout* column, const GameCheck::Answer& answer);
  void addThisMac(QVBoxLayout* column);
  // Starts the current task when its identity changed; stops the one before.
  void follow();
  GameCheckActions actions();
  bool showSteamArtwork() const;
  TextBlock* line(const std::string& text, QWidget* parent);

  Inputs inputs_;
  Calls calls_;
  GameCheckSheetModel model_;
  LookupTask started_;
  std::shared_ptr<std::stop_source> running_;
  QLineEdit* field_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* area_ = nullptr;
  TextBlock* footer_ = nullptr;
  QWidget* done_ = nullptr;
  SelectableText* macSummary_ = nullptr;
  TextBlock* engine_ = nullptr;
  GameCheckAnswerCard* card_ = nullptr;
  QAbstractButton* offer_ = nullptr;
  std::vector<QAbstractButton*> examples_;
  std::vector<QAbstractButton*> matches_;
  std::vector<QAbstractButton*> steamRows_;
  std::vector<TextBlock*> lines_;
};

}  // namespace ombrel
