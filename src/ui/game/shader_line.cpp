/*
 * Shows a shader status as one sentence and, under it, a meter row that exists only while a
 * progress can be computed. The constructor and each changed status go through readLearned(),
 * which cancels the earlier read, asks for a new one when shaders are getting ready, and ends in
 * showProgress(); the reader's answer ends there too. showProgress() builds, updates or deletes
 * the row from status_ and learned_. With the reader of readerOf(), only the cache summary is read
 * on a worker, and a stop token ties that read to the line waiting for it.
 */
#include "ui/game/shader_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <utility>

#include "base/main_queue.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "ui/game/shader_line_copy.h"
#include "ui/kit/environment.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/rolling_text_block.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

const FontToken bodyFont{12, FontWeight::regular, FontDesign::standard};

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The meter and its count, read aloud as one element: "Shaders ready" and the count.
class ProgressRow final : public QWidget {
 public:
  explicit ProgressRow(QWidget* parent) : QWidget(parent) {
    setObjectName("shaderProgress");
    setAccessibleName(qs(localized("Shaders ready")));
  }
  QString value;
};

class ProgressRowAccessible final : public QAccessibleWidget {
 public:
  explicit ProgressRowAccessible(ProgressRow* row) : QAccessibleWidget(row, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    // The changing count goes out as the value while the name stays fixed; showProgress() keeps
    // the string in step with the meter.
    if (kind == QAccessible::Value) return static_cast<const ProgressRow*>(object())->value;
    return QAccessibleWidget::text(kind);
  }
  // With no children reported, a screen reader does not visit the meter and the count separately.
  // The three overrides have to agree on that.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* progressRowAccessible(const QString&, QObject* object) {
  // ProgressRow has no Q_OBJECT, so the class name Qt passes is a base's and only the cast can
  // tell the type. Null lets Qt ask its other factories.
  if (auto* row = dynamic_cast<ProgressRow*>(object)) return new ProgressRowAccessible(row);
  return nullptr;
}

void installAccessibleFactory() {
  // The static's initializer runs once per process, so many lines still install one factory.
  static const bool installed = [] {
    QAccessible::installFactory(progressRowAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace

ShaderLine::ShaderLine(const ShaderStatus& status, std::string gameID, LearnedReader reader,
                       QWidget* parent)
    : QWidget(parent), status_(status), gameID_(std::move(gameID)), reader_(std::move(reader)) {
  installAccessibleFactory();
  setObjectName("shaderLine");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::xxs));
  // A change of status rolls the sentence's count.
  sentence_ = new RollingTextBlock(ShaderLineCopy::status(status_),
                                   TextStyle{bodyFont, TextLevel::tertiary}, false, this);
  sentence_->setObjectName("shaderSentence");
  column->addWidget(sentence_);
  readLearned();
}

// A read may still be under way. Its answer tests this token before it touches the line, so the
// stop has to be requested before the members go.
ShaderLine::~ShaderLine() { reading_.request_stop(); }

void ShaderLine::setStatus(const ShaderStatus& status) {
  // An equal status neither rolls the sentence nor reads the cache again.
  if (status == status_) return;
  status_ = status;
  sentence_->roll(ShaderLineCopy::status(status_));
  readLearned();
}

std::optional<ShaderProgress> ShaderLine::progress() const {
  if (status_.kind != ShaderStatus::Kind::gettingReady || !learned_) return std::nullopt;
  return ShaderProgress::make(status_.count, *learned_);
}

void ShaderLine::readLearned() {
  // Stop first, then replace: a stop source can't be used again once stopped, and the old one must
  // be told before its handle is lost.
  reading_.request_stop();
  reading_ = std::stop_source();
  if (status_.kind == ShaderStatus::Kind::gettingReady && reader_) {
    const std::stop_token stop = reading_.get_token();
    // The answer comes on the main thread, where the line is also deleted: a stop asked
    // before it means the line may be gone.
    reader_(gameID_, stop, [this, stop](std::optional<std::int64_t> learned) {
      if (stop.stop_requested()) return;
      learned_ = learned;
      showProgress();
    });
  }
  // Does not wait for the reader. A status that is no longer getting ready loses its row now, and
  // a new pending count is shown against the last learned_ until the fresh answer comes.
  showProgress();
}

void ShaderLine::showProgress() {
  const std::optional<ShaderProgress> now = progress();
  const BrandColor tint = TextLevel::tertiaryColor(Environment::of(this).highContrast());
  if (!now) {
    if (progressRow_) {
      // The meter and the count are children of the row and die with it, so their pointers are
      // cleared too; event() relies on a null meter_.
      delete progressRow_;
      progressRow_ = nullptr;
      meter_ = nullptr;
      count_ = nullptr;
    }
    shown_.reset();
    updateGeometry();
    return;
  }
  const std::string text = ShaderLineCopy::progressText(now->ready, now->learned);
  // The row is built once and then updated in place, so the count can roll from the number it
  // shows.
  if (!progressRow_) {
    auto* row = new ProgressRow(this);
    progressRow_ = row;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(static_cast<int>(Space::xs));
    meter_ = new MeterBar(now->fraction(), tint, 3, row);
    meter_->setFixedWidth(120);
    line->addWidget(meter_, 0, Qt::AlignVCenter);
    TextStyle countStyle{bodyFont, TextLevel::tertiary};
    // Digits of equal width keep the text from shifting as the count rolls.
    countStyle.monospacedDigits = true;
    countStyle.maxLines = 1;
    count_ = new RollingTextBlock(text, countStyle, false, row);
    count_->setObjectName("shaderCount");
    line->addWidget(count_, 0, Qt::AlignVCenter);
    line->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->addWidget(row);
    row->show();
  } else {
    meter_->setTint(tint);
    meter_->setFraction(now->fraction());
    count_->roll(text);
  }
  static_cast<ProgressRow*>(progressRow_)->value = qs(text);
  shown_ = now;
  updateGeometry();
}

bool ShaderLine::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // High contrast changes the meter's tint, in place: the row belongs to the tree that is
  // being told of the change.
  if (event->type() == Environment::changedEvent() || event->type() == QEvent::ParentChange)
    if (meter_) meter_->setTint(TextLevel::tertiaryColor(Environment::of(this).highContrast()));
  return handled;
}

ShaderLine::LearnedReader ShaderLine::readerOf(const std::weak_ptr<AppModel>& model) {
  // The model is held weakly, so a waiting line doesn't keep it alive. Each early return leaves
  // `done` uncalled, and the line then simply stays without a new learned count. The library and
  // the page input are consulted here, on the caller's thread; the worker gets just the folder,
  // the main queue, the token and the callback.
  return [model](const std::string& gameID, std::stop_token stop,
                 std::function<void(std::optional<std::int64_t>)> done) {
    const std::shared_ptr<AppModel> held = model.lock();
    if (!held || held->isDemo) return;
    const Game* game = held->library->game(GameID{gameID});
    if (!game) return;
    // The folder whose summary gave the page its status.
    const std::optional<fs::path> cache = held->gamePageInput(*game, false).cacheRoot;
    const std::shared_ptr<MainQueue> main = held->setup().main;
    if (!cache || !main) return;
    held->spawnWindowWork([cache = *cache, main, stop, done = std::move(done)](std::stop_token) {
      // The token is tested twice: here to spare a read nobody waits for, and again on the main
      // thread, because the line can be deleted while the summary is being read.
      if (stop.stop_requested()) return;
      const std::optional<std::int64_t> learned = ShaderProgress::learnedIn(cache);
      main->post([stop, done, learned] {
        if (!stop.stop_requested()) done(learned);
      });
    });
  };
}

}  // namespace ombrel
