// The game page's shader line: how the game's shader cache stands in one sentence and, while
// learned shaders are still being made ready, a thin meter with the count ready of those
// learned. The learned count is read from the game's pipeline cache in the background.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "compat/game_page_facts.h"
#include "model/shader_progress.h"
#include "ui/kit/rolling_text_block.h"

namespace ombrel {

class AppModel;
class MeterBar;

class ShaderLine : public QWidget {
 public:
  // Reads how many shaders the game's pipeline cache has learned and answers on the main
  // thread, none without a readable summary; answers nothing once `stop` is requested, for a
  // game it doesn't know, or for a demo model.
  using LearnedReader =
      std::function<void(const std::string& gameID, std::stop_token stop,
                         std::function<void(std::optional<std::int64_t> learned)> done)>;

  ShaderLine(const ShaderStatus& status, std::string gameID, LearnedReader reader,
             QWidget* parent = nullptr);
  ~ShaderLine() override;

  // A new status reads the learned count again.
  void setStatus(const ShaderStatus& status);
  const ShaderStatus& status() const { return status_; }
  const std::string& gameID() const { return gameID_; }
  // Only while getting ready with at least one pending of no more than the learned count.
  std::optional<ShaderProgress> progress() const;

  RollingTextBlock* sentence() const { return sentence_; }
  // The meter's row; null without a progress.
  QWidget* progressRow() const { return progressRow_; }
  MeterBar* meter() const { return meter_; }
  RollingTextBlock* count() const { return count_; }

  // The live model's reader: the cache folder the game's page facts read, its summary read on
  // one of the model's workers.
  static LearnedReader readerOf(const std::weak_ptr<AppModel>& model);

 protected:
  bool event(QEvent* event) override;

 private:
  void readLearned();
  void showProgress();

  ShaderStatus status_;
  std::string gameID_;
  LearnedReader reader_;
  std::optional<std::int64_t> learned_;
  std::stop_source reading_;
  RollingTextBlock* sentence_ = nullptr;
  QWidget* progressRow_ = nullptr;
  MeterBar* meter_ = nullptr;
  RollingTextBlock* count_ = nullptr;
  std::optional<ShaderProgress> shown_;
};

}  // namespace ombrel
