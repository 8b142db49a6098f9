// One answer to "Will it run?" drawn: the card with its header, verdict line, fact rows and
// suggestions with their buttons; the one-line row that stands for an answer in a list of
// matches; and the small parts both use: the verdict's look, the outlined tag and the header
// thumbnail. The views keep no state, fetch nothing and act only through their callbacks.
#pragma once

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compat/game_check_answer.h"
#include "platform/shared.h"
#include "ui/kit/tokens.h"

class QAbstractButton;

namespace ombrel {

class SelectableText;
class TextBlock;

struct GameCheckLook {
  std::string symbol;
  BrandColor tint;

  static GameCheckLook of(GameCheck::Verdict verdict);
  bool operator==(const GameCheckLook&) const = default;
};

struct GameCheckActions {
  std::function<void(const std::string& gameID)> showGame = [](const std::string&) {};
  std::function<void()> vote = [] {};
  std::function<void()> lookUp = [] {};
  bool canLookUp = true;
  // False where this copy has no vote service to vote with.
  bool canVote = true;
};

// Where the thumbnail's picture comes from: the art cache on disk, never the network. The
// artwork sets its own in; by default no picture is ever cached.
class GameCheckPictures {
 public:
  virtual ~GameCheckPictures() = default;
  // The cached file of the Steam header picture of the app; none when it was never cached.
  virtual std::optional<std::filesystem::path> cachedHeader(std::int64_t appID) = 0;
  // A view of the file filling the thumbnail, over the placeholder the maker makes; none: the
  // placeholder alone.
  virtual QWidget* picture(const std::filesystem::path& file,
                           std::function<QWidget*(QWidget* parent)> placeholder,
                           QWidget* parent) = 0;

  static Shared<GameCheckPictures>& shared();
};

// The outlined capsule with a short text in its tint; it never wraps or shrinks.
class GameCheckTag : public QWidget {
 public:
  GameCheckTag(std::string text, BrandColor tint, QWidget* parent = nullptr);
  const std::string& text() const { return text_; }
  BrandColor tint() const { return tint_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string text_;
  BrandColor tint_;
};

// 64 × 30: the app's cached Steam header picture when artwork is shown, else the title's
// letter.
class GameCheckThumbnail : public QWidget {
 public:
  static constexpr int width = 64;
  static constexpr int height = 30;

  GameCheckThumbnail(std::optional<std::int64_t> appID, std::string title, bool showSteamArtwork,
                     QWidget* parent = nullptr);

  // The cached picture file to show, or none for the letter tile.
  static std::optional<std::filesystem::path> file(std::optional<std::int64_t> appID,
                                                   bool showSteamArtwork,
                                                   GameCheckPictures& pictures);
  const std::optional<std::filesystem::path>& shownFile() const { return file_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string title_;
  std::optional<std::filesystem::path> file_;
};

// Thumbnail, title, and the verdict's symbol and headline in its tint, on one line.
class GameCheckRow : public QWidget {
 public:
  GameCheckRow(const GameCheck::Answer& answer, bool showSteamArtwork, QWidget* parent = nullptr);
  TextBlock* titleText() const { return title_; }
  TextBlock* headlineText() const { return headline_; }

 private:
  TextBlock* title_;
  TextBlock* headline_;
};

class GameCheckAnswerCard : public QWidget {
 public:
  GameCheckAnswerCard(const GameCheck::Answer& answer, GameCheckActions actions,
                      bool showSteamArtwork, QWidget* parent = nullptr);

  // The card's fact rows as label and value (its lines joined by line breaks), in order.
  struct Fact {
    std::string label;
    std::string value;
    bool operator==(const Fact&) const = default;
  };
  static std::vector<Fact> facts(const GameCheck::Answer& answer);
  // "In your library", "In the catalog" or none, with its tint.
  static std::optional<std::pair<std::string, BrandColor>> tag(const GameCheck::Answer& answer);
  // "Show Game", "Vote for It…", "Look It Up on Steam" or none.
  static std::optional<std::string> buttonTitle(const GameCheck::Suggestion& suggestion);

  const std::vector<Fact>& shownFacts() const { return facts_; }
  GameCheckTag* tagView() const { return tag_; }
  TextBlock* titleText() const { return title_; }
  SelectableText* appIDText() const { return appID_; }
  TextBlock* headlineText() const { return headline_; }
  TextBlock* explanationText() const { return explanation_; }
  GameCheckThumbnail* thumbnail() const { return thumbnail_; }
  // One per suggestion, in order: its sentence and its button (null without one).
  const std::vector<std::pair<TextBlock*, QAbstractButton*>>& suggestionRows() const {
    return suggestions_;
  }
  bool hasRule() const { return rule_ != nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GameCheckActions actions_;
  std::vector<Fact> facts_;
  GameCheckThumbnail* thumbnail_ = nullptr;
  TextBlock* title_ = nullptr;
  GameCheckTag* tag_ = nullptr;
  SelectableText* appID_ = nullptr;
  TextBlock* headline_ = nullptr;
  TextBlock* explanation_ = nullptr;
  QWidget* rule_ = nullptr;
  std::vector<std::pair<TextBlock*, QAbstractButton*>> suggestions_;
};

}  // namespace ombrel
