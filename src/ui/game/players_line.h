// The players line beside the support tag: for a Steam game the community board knows, what
// players answered about it as a line of counts with a three-colour bar, the answers and
// machines counted as its tooltip. Also the run sparkline: each recorded run's average frame
// rate, oldest first, with dashed bridges over runs that measured nothing and a dot on the
// last measured one.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compat/player_reports.h"
#include "core/game_item.h"
#include "ui/game/players_bar_copy.h"

class QLabel;

namespace ombrel {

class TextBlock;

namespace PlayersBarLook {
QColor color(PlayersBarCopy::Tint tint);
}

// The 56 × 5 bar of an entry's answers over its faint track; decoration only.
class PlayersBarShape : public QWidget {
 public:
  explicit PlayersBarShape(QWidget* parent = nullptr);
  void setEntry(const PlayerReportBoard::Game& entry);
  const std::vector<PlayersBarCopy::Part>& parts() const { return parts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<PlayersBarCopy::Part> parts_;
};

// The lead, the bar and the counts, read out as one sentence.
class PlayersBar : public QWidget {
 public:
  explicit PlayersBar(QWidget* parent = nullptr);
  void apply(const PlayerReportBoard::Game& entry, const std::string& line);
  const PlayersBarCopy::Words& words() const { return words_; }
  PlayersBarShape* shape() const { return shape_; }

 private:
  PlayersBarCopy::Words words_;
  TextBlock* lead_;
  PlayersBarShape* shape_;
  TextBlock* counts_;
};

class PlayersLine : public QWidget {
 public:
  // `refresh` asks for the community boards again and runs its argument once they came.
  using Refresh = std::function<void(std::function<void()> done)>;
  explicit PlayersLine(QWidget* parent = nullptr);

  void setRefresh(Refresh refresh) { refresh_ = std::move(refresh); }
  void apply(const GameItem& game);

  // Present only while the line shows.
  PlayersBar* bar() const;

 private:
  void show(const std::optional<std::int64_t>& appID);

  Refresh refresh_;
  std::string gameID_;
  std::optional<std::int64_t> appID_;
  PlayersBar* bar_;
};

class RunSparkline : public QWidget {
 public:
  explicit RunSparkline(QWidget* parent = nullptr);
  void setAverages(std::vector<std::optional<double>> averages);
  const std::vector<std::optional<double>>& averages() const { return averages_; }
  // Cream in high contrast, else the art tint.
  QColor lineColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::vector<std::optional<double>> averages_;
};

}  // namespace ombrel
