// The small views the vote sheet is built of: a game's small Steam picture, a ballot chip and
// a free ballot place, the line that confirms a change, the vote toggle, a vote bar with its
// count, the days-left ring and the sheet's header. They show what they are given and call
// nothing of the vote themselves; every action reaches them as a closure.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ports/vote_records.h"
#include "platform/shared.h"
#include "ui/community/vote_sheet_copy.h"
#include "ui/kit/kit_button.h"

namespace ombrel {

class BarIconButton;
class MotionValue;
class RollingTextBlock;
class Spinner;
class SymbolMark;
class TextBlock;

// Where the vote's small Steam pictures come from; the artwork sets its own in. By default
// there is no picture and the initial shows.
class VotePictures {
 public:
  enum class Kind { hero, cover, logo, header };
  virtual ~VotePictures() = default;
  // A view of the app's picture of that kind filling `size`, over the placeholder the maker
  // makes; none: the placeholder alone.
  virtual QWidget* picture(std::int64_t appID, Kind kind, QSizeF size,
                           std::function<QWidget*(QWidget* parent)> placeholder,
                           QWidget* parent) = 0;
  static Shared<VotePictures>& shared();
};

class VoteArt : public QWidget {
 public:
  VoteArt(std::int64_t appID, std::string title, bool showSteamArtwork, VotePictures::Kind kind,
          VoteLook::Size size, QWidget* parent = nullptr);

  // The title's first character; empty for an empty title.
  static std::string initial(const std::string& title);
  // The Steam picture is asked for.
  bool showsPicture() const { return picture_ != nullptr; }
  TextBlock* label() const { return label_; }
  // Drawn over the panel at this opacity.
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makeLabel(QWidget* parent);

  std::string title_;
  QWidget* picture_ = nullptr;
  TextBlock* label_ = nullptr;
  QWidget* ground_ = nullptr;
  double opacity_ = 1;
  QWidget* veil_ = nullptr;
};

// The vote / take-back button: a 92 × 30 rounded button in cream, or sage once voted.
class VoteToggleButton : public KitButton {
 public:
  explicit VoteToggleButton(bool voted = false, QWidget* parent = nullptr);

  void setVoted(bool voted);
  bool voted() const { return voted_; }
  void setSymbol(std::string symbol);
  // The spinner in place of the label.
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  VoteToggleLook look() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool voted_;
  bool busy_ = false;
  std::string symbol_;
  Spinner* spinner_ = nullptr;
};

class VoteBallotChip : public QWidget {
 public:
  VoteBallotChip(VoteBallot::Entry entry, std::string place, std::string fullPlace, bool busy,
                 bool showSteamArtwork, std::function<void()> takeBack, QWidget* parent = nullptr);

  const VoteBallot::Entry& entry() const { return entry_; }
  BarIconButton* takeBackButton() const { return takeBack_; }
  RollingTextBlock* placeText() const { return place_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VoteBallot::Entry entry_;
  RollingTextBlock* place_ = nullptr;
  BarIconButton* takeBack_ = nullptr;
};

class VoteFreeSlot : public QWidget {
 public:
  explicit VoteFreeSlot(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class VoteConfirmationLine : public QWidget {
 public:
  VoteConfirmationLine(const VoteConfirmation& confirmation, const std::optional<VoteBoard>& board,
                       QWidget* parent = nullptr);

  const std::string& text() const { return text_; }
  // Speaks the text to screen readers.
  void announce(const std::string& text);
  // Every text this line spoke.
  const std::vector<std::string>& spoken() const { return spoken_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::string text_;
  bool announced_ = false;
  TextBlock* words_ = nullptr;
  std::vector<std::string> spoken_;
};

// A vote count as a capsule with the count beside it; a share above 0 is never shorter than
// `minimum`, and changes of the share slide.
class VoteBar : public QWidget {
 public:
  VoteBar(double share, double minimum, BrandColor tint, QWidget* count, QWidget* parent = nullptr);

  void setShare(double share);
  double share() const { return share_; }
  // The capsule's length and the count's place at the current width.
  VoteBarPlacement::Placed placed() const;
  QWidget* count() const { return count_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  double share_;
  double minimum_;
  BrandColor tint_;
  QWidget* count_;
  MotionValue* shown_;
};

class VoteDaysRing : public QWidget {
 public:
  VoteDaysRing(VoteBoard board, const Date& now, QWidget* parent = nullptr);

  static int daysInMonth(std::string_view month) { return VoteDaysRingRules::daysInMonth(month); }
  void setMoment(VoteBoard board, const Date& now);
  std::int64_t days() const;
  double fraction() const;
  RollingTextBlock* number() const { return number_; }

  QSize sizeHint() const override { return {64, 64}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VoteBoard board_;
  Date now_;
  RollingTextBlock* number_;
};

class VoteSheetHeader : public QWidget {
 public:
  // The header takes the detail view over; `now` is the clock it draws by.
  VoteSheetHeader(std::string title, std::optional<VoteBoard> board, QWidget* detail,
                  std::function<Date()> now = &Date::now, QWidget* parent = nullptr);

  void setBoard(std::optional<VoteBoard> board);
  TextBlock* monthLine() const { return month_; }
  TextBlock* titleText() const { return title_; }
  // The ring, while the month is open.
  VoteDaysRing* ring() const { return ring_; }
  QWidget* detail() const { return detail_; }
  // Draws again for the clock's time.
  void redraw();

 private:
  std::optional<VoteBoard> board_;
  std::function<Date()> now_;
  QWidget* monthRow_ = nullptr;
  TextBlock* month_ = nullptr;
  TextBlock* title_ = nullptr;
  QWidget* detail_ = nullptr;
  VoteDaysRing* ring_ = nullptr;
};

}  // namespace ombrel
