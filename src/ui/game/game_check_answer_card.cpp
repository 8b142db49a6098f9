/*
 * Draws a game-check answer in two sizes, a full card and a one-line row, from widgets built once
 * in their constructors. Static helpers first turn the answer into plain data (the verdict's
 * symbol and tint, the fact list, the tag, the button titles), and the constructors lay that data
 * out. Card and row share the same verdict look and thumbnail, and the thumbnail asks a
 * process-wide picture source for a cached header before falling back to a letter tile. Button
 * clicks go out through the callbacks the card holds, so showing another answer means building
 * another card.
 */
#include "ui/game/game_check_answer_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/selectable_text.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, "", values);
}

// Callers pass 1 for texts that must stay on one line, such as titles and labels, and leave 0 for
// sentences and fact values.
TextStyle plain(double size, FontWeight weight, BrandColor color, int maxLines = 0) {
  TextStyle style;
  style.font = FontToken{size, weight, FontDesign::standard};
  style.color = color;
  style.maxLines = maxLines;
  return style;
}

bool highContrast(const QWidget* widget) { return Environment::of(widget).highContrast(); }

// Knows no cached picture: the letter tile everywhere.
class NoPictures final : public GameCheckPictures {
 public:
  std::optional<std::filesystem::path> cachedHeader(std::int64_t) override { return std::nullopt; }
  QWidget* picture(const std::filesystem::path&, std::function<QWidget*(QWidget*)>,
                   QWidget*) override {
    // The thumbnail takes a null view as a refusal and draws the tile itself.
    return nullptr;
  }
};

// The title's first character on the canvas colour.
class LetterTile : public QWidget {
 public:
  LetterTile(std::string title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
    const QString text = qs(title_);
    // An empty title leaves the bare canvas fill, as there is no first character to cut out.
    if (text.isEmpty()) return;
    // Cuts by grapheme, not by UTF-16 unit, so a letter keeps its accents and an emoji its
    // surrogate pair. An "e" followed by a combining accent is two units: the boundary is at 2 and
    // both are drawn.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(qFont(TextStep::headline.font()));
    painter.setPen(qColor(Brand::creamColor));
    // The finder returns -1 when it has no further boundary; one unit is drawn then.
    painter.drawText(rect(), Qt::AlignCenter, text.left(end > 0 ? end : 1));
  }

 private:
  std::string title_;
};

// Missing entries leave no blank line: "A", none, "B" gives "A\nB". The separator depends on the
// text gathered so far, so an empty string at the front adds no line either.
std::string joinedLines(const std::vector<std::optional<std::string>>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!line) continue;
    if (!out.empty()) out += '\n';
    out += *line;
  }
  return out;
}

}  // namespace

// The unknown verdict leaves the switch and shares the final return with any value outside the
// enumerators, so every path yields a look.
GameCheckLook GameCheckLook::of(GameCheck::Verdict verdict) {
  using V = GameCheck::Verdict;
  switch (verdict) {
    case V::works:
      return {"checkmark.circle.fill", Brand::vineColor};
    case V::worksWithNotes:
      return {"checkmark.circle", Color::foil};
    case V::doesntWork:
      return {"xmark.circle.fill", Color::danger};
    case V::unknown:
      break;
  }
  return {"questionmark.circle", Brand::stoneColor};
}

// The holder is a function-local static, created on the first call and returned by reference, so
// all callers see the same one. Thumbnails read it only while being constructed; a source set
// later shows up in thumbnails built after that.
Shared<GameCheckPictures>& GameCheckPictures::shared() {
  static Shared<GameCheckPictures> holder([] { return std::make_shared<NoPictures>(); });
  return holder;
}

// The tag.

GameCheckTag::GameCheckTag(std::string text, BrandColor tint, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tint_(tint) {
  // The fixed policy holds the tag at its size hint, so a tight header line takes its space from
  // elsewhere.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The text is painted by hand, so assistive technology can learn it only from this name.
  setAccessibleName(qs(text_));
}

// Measures with the same font that paintEvent draws with; change both together or the text no
// longer fits its capsule. The extra 12 leaves 6 on each side and the extra 2 leaves 1 above and
// below. Rounding goes up: an advance of 70.3 gives 82.3, so 83.
QSize GameCheckTag::sizeHint() const {
  const QFontMetricsF metrics(qFont(FontToken{11.5, FontWeight::medium, FontDesign::standard}));
  return QSize(int(std::ceil(metrics.horizontalAdvance(qs(text_)) + 12)),
               int(std::ceil(metrics.height() + 2)));
}

void GameCheckTag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole outline inside
  // the widget. At width 83 the path runs from 0.5 to 82.5 and the stroke covers 0 to 83.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(qColor(tint_, 0.45), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.setFont(qFont(FontToken{11.5, FontWeight::medium, FontDesign::standard}));
  painter.setPen(qColor(tint_));
  painter.drawText(rect(), Qt::AlignCenter, qs(text_));
}

// The thumbnail.

GameCheckThumbnail::GameCheckThumbnail(std::optional<std::int64_t> appID, std::string title,
                                       bool showSteamArtwork, QWidget* parent)
    : QWidget(parent), title_(std::move(title)) {
  setFixedSize(width, height);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Holding the shared pointer keeps the source alive until the constructor ends, even if another
  // one is set meanwhile.
  const std::shared_ptr<GameCheckPictures> pictures = GameCheckPictures::shared().get();
  file_ = file(appID, showSteamArtwork, *pictures);
  // The closure carries its own copy of the title, so a picture source may keep it and call it
  // later without reaching back into this widget.
  const auto tile = [title = title_](QWidget* holder) -> QWidget* {
    return new LetterTile(title, holder);
  };
  QWidget* shown = file_ ? pictures->picture(*file_, tile, this) : nullptr;
  if (!shown) {
    // Clears the path when the source gave no view, so shownFile() reports a file only when its
    // picture is what is drawn.
    file_.reset();
    shown = tile(this);
  }
  // Takes ownership even if the source ignored the parent it was given. The size was fixed above,
  // so rect() is already 64 by 30 and the child needs no layout or resize handling.
  shown->setParent(this);
  shown->setGeometry(rect());
  // The picture's own corners are cut by the rounded mask.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 3, 3);
  setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

// Tests run from cheap to costly: with artwork off, or an id missing or below 1, the source isn't
// asked at all. The path it returns is then checked on disk, since a cached file can be gone by
// now. The error_code overload turns a failed check into none instead of an exception.
std::optional<std::filesystem::path> GameCheckThumbnail::file(std::optional<std::int64_t> appID,
                                                              bool showSteamArtwork,
                                                              GameCheckPictures& pictures) {
  if (!showSteamArtwork || !appID || *appID < 1) return std::nullopt;
  std::optional<std::filesystem::path> cached = pictures.cachedHeader(*appID);
  if (!cached) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*cached, error)) return std::nullopt;
  return cached;
}

// Nothing to paint here, as the child view fills the whole thumbnail.
void GameCheckThumbnail::paintEvent(QPaintEvent*) {}

// The row.

GameCheckRow::GameCheckRow(const GameCheck::Answer& answer, bool showSteamArtwork, QWidget* parent)
    : QWidget(parent) {
  // Mouse events pass through the row and its children to the widget beneath, which has to handle
  // the clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const GameCheckLook look = GameCheckLook::of(answer.verdict);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(8, 4, 8, 4);
  line->setSpacing(12);
  line->addWidget(new GameCheckThumbnail(answer.steamAppID, answer.title, showSteamArtwork, this));
  title_ = new TextBlock(answer.title, plain(13, FontWeight::medium, Brand::creamColor, 1), this);
  line->addWidget(title_, 1);
  line->addSpacing(12);
  line->addWidget(new SymbolMark(look.symbol, 11, look.tint, this, QSize(14, 14)));
  headline_ = new TextBlock(answer.verdictTitle(), plain(12, FontWeight::regular, look.tint, 1), this);
  headline_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // Pins the headline to its natural width, so in a narrow list the title, which has the stretch,
  // gives way first. The width is taken once; changing the text later would need it set again.
  headline_->setFixedWidth(headline_->sizeHint().width());
  line->addWidget(headline_);
}

// The card.

std::vector<GameCheckAnswerCard::Fact> GameCheckAnswerCard::facts(const GameCheck::Answer& a) {
  // Rows are added in the order they are shown, and absent parts add none. Some parts depend on
  // another: the line needs a label, and the three extra player texts need the players text.
  // Anti-cheats share one row, as in "A, B", while each note gets its own.
  std::vector<Fact> out;
  if (a.label) out.push_back({words("Label"), joinedLines({a.label, a.line})});
  if (!a.antiCheats.empty()) {
    std::string joined;
    for (const std::string& name : a.antiCheats) {
      if (!joined.empty()) joined += words(", ");
      joined += name;
    }
    out.push_back({words("Anti-cheat"), joined});
  }
  for (const std::string& note : a.notes) out.push_back({words("Note"), note});
  if (a.checked) out.push_back({words("Checked"), *a.checked});
  if (a.graphics) out.push_back({words("Graphics"), *a.graphics});
  if (a.engine) out.push_back({words("Engine"), *a.engine});
  if (a.players)
    out.push_back(
        {words("Players"), joinedLines({a.players, a.playersMacs, a.playersLikeThisMac, a.playersNote})});
  return out;
}

std::optional<std::pair<std::string, BrandColor>> GameCheckAnswerCard::tag(
    const GameCheck::Answer& answer) {
  // The library is tested first, so a game that is both in the library and from the catalog gets
  // the library tag.
  if (answer.inLibrary) return std::pair{words("In your library"), Brand::stoneColor};
  if (answer.source == GameCheck::Answer::Source::catalog)
    return std::pair{words("In the catalog"), Color::foil};
  return std::nullopt;
}

std::optional<std::string> GameCheckAnswerCard::buttonTitle(const GameCheck::Suggestion& s) {
  using K = GameCheck::Suggestion::Kind;
  // A kind with a title here also needs its own branch where the card connects its buttons,
  // because the last branch there treats whatever is left as a Steam lookup.
  switch (s.kind) {
    case K::showGame:
      return words("Show Game");
    case K::vote:
      return words("Vote for It…");
    case K::lookUpOnSteam:
      return words("Look It Up on Steam");
    default:
      return std::nullopt;
  }
}

GameCheckAnswerCard::GameCheckAnswerCard(const GameCheck::Answer& answer, GameCheckActions actions,
                                         bool showSteamArtwork, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), facts_(facts(answer)) {
  setObjectName("gameCheckAnswerCard");
  // Read once for the label, app id and rule colours; the card's border asks again at each paint.
  const bool contrast = highContrast(this);
  const BrandColor tertiary = TextLevel::tertiaryColor(contrast);
  const GameCheckLook look = GameCheckLook::of(answer.verdict);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);

  // Header.
  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  thumbnail_ = new GameCheckThumbnail(answer.steamAppID, answer.title, showSteamArtwork, this);
  header->addWidget(thumbnail_, 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  auto* titleLine = new QHBoxLayout();
  titleLine->setSpacing(8);
  title_ = new TextBlock(answer.title, plain(13, FontWeight::medium, Brand::creamColor, 1), this);
  title_->setObjectName("gameCheckTitle");
  titleLine->addWidget(title_, 0, Qt::AlignVCenter);
  // Without a tag, tag_ stays null, so callers of tagView() must check it. The same holds for
  // appID_ below.
  if (const auto shownTag = tag(answer)) {
    tag_ = new GameCheckTag(shownTag->first, shownTag->second, this);
    titleLine->addWidget(tag_, 0, Qt::AlignVCenter);
  }
  // Takes the spare width, which keeps the tag right beside the title instead of at the far edge.
  titleLine->addStretch(1);
  names->addLayout(titleLine);
  if (answer.steamAppID) {
    // Selectable, so the id can be copied; plain digits, never grouped.
    appID_ = new SelectableText(qs(words("Steam app %@", {std::to_string(*answer.steamAppID)})),
                                FontToken{12, FontWeight::regular, FontDesign::standard}, tertiary,
                                this);
    appID_->setObjectName("gameCheckAppID");
    // Keeps the id out of the Tab order, so keyboard focus goes to the buttons.
    appID_->setFocusPolicy(Qt::NoFocus);
    names->addWidget(appID_);
  }
  header->addLayout(names, 1);
  column->addLayout(header);

  // Verdict line.
  auto* verdict = new QWidget(this);
  // Gives the verdict block one name that joins headline and reason.
  verdict->setAccessibleName(qs(answer.verdictTitle() + ". " + answer.reasonSentence()));
  auto* verdictLine = new QHBoxLayout(verdict);
  verdictLine->setContentsMargins(0, 0, 0, 0);
  verdictLine->setSpacing(12);
  auto* mark = new SymbolMark(look.symbol, IconSize::mark.size(), look.tint, verdict, QSize(22, 22));
  verdictLine->addWidget(mark, 0, Qt::AlignTop);
  auto* sentences = new QVBoxLayout();
  sentences->setSpacing(4);
  TextStyle headlineStyle;
  headlineStyle.font = TextStep::title2.font();
  headlineStyle.color = look.tint;
  headline_ = new TextBlock(answer.verdictTitle(), headlineStyle, verdict);
  headline_->setObjectName("gameCheckHeadline");
  sentences->addWidget(headline_);
  explanation_ = new TextBlock(answer.reasonSentence(), plain(13, FontWeight::regular, Brand::creamColor),
                               verdict);
  explanation_->setObjectName("gameCheckExplanation");
  sentences->addWidget(explanation_);
  verdictLine->addLayout(sentences, 1);
  column->addWidget(verdict);

  // Fact rows.
  if (!facts_.empty()) {
    auto* rows = new QVBoxLayout();
    rows->setSpacing(8);
    for (const Fact& fact : facts_) {
      auto* row = new QWidget(this);
      row->setObjectName("gameCheckFact");
      // Uses the value with its plain line breaks, before they are swapped for display below.
      row->setAccessibleName(qs(fact.label + ": " + fact.value));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(12);
      auto* label = new TextBlock(fact.label, plain(11.5, FontWeight::medium, tertiary, 1), row);
      // One width for all labels lines the values up in a column, starting 84 + 12 = 96 from the
      // row's left edge.
      label->setFixedWidth(84);
      label->setContentsMargins(0, 1, 0, 0);
      line->addWidget(label, 0, Qt::AlignTop);
      TextStyle valueStyle = plain(13, FontWeight::regular, Brand::creamColor);
      valueStyle.lineSpacing = 2;
      // One line of the value per line of the fact.
      std::string shown = fact.value;
      // Swaps each line break for U+2028, which breaks the line without starting a new paragraph.
      // The search can resume at the same index because the inserted character contains no '\n',
      // so the loop moves on and ends. "A\nB" becomes two lines of one text.
      for (std::size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at))
        shown.replace(at, 1, "\u2028");
      line->addWidget(new TextBlock(shown, valueStyle, row), 1, Qt::AlignTop);
      rows->addWidget(row);
    }
    column->addLayout(rows);
  }

  // Suggestions; where voting isn't available none invites a vote.
  std::vector<GameCheck::Suggestion> offered;
  // Without voting, the whole vote suggestion goes, sentence included. A lookup that isn't
  // available is treated differently: its row stays and its button is disabled.
  for (const GameCheck::Suggestion& suggestion : answer.suggestions)
    if (actions_.canVote || suggestion.kind != GameCheck::Suggestion::Kind::vote)
      offered.push_back(suggestion);
  // Tests the filtered list, so a card whose only suggestion was a vote gets no rule and hasRule()
  // is false.
  if (!offered.empty()) {
    auto* block = new QVBoxLayout();
    block->setSpacing(8);
    rule_ = new QWidget(this);
    rule_->setObjectName("gameCheckRule");
    rule_->setFixedHeight(1);
    // A plain QWidget paints its palette's Window colour only with auto-fill on; together they
    // draw the rule without a class of its own.
    rule_->setAutoFillBackground(true);
    QPalette palette = rule_->palette();
    palette.setColor(QPalette::Window, qColor(Color::hairline(false, contrast)));
    rule_->setPalette(palette);
    block->addWidget(rule_);
    block->addSpacing(4);
    for (const GameCheck::Suggestion& suggestion : offered) {
      auto* line = new QHBoxLayout();
      line->setSpacing(12);
      auto* sentence =
          new TextBlock(suggestion.text(), plain(13, FontWeight::regular, Brand::creamColor), this);
      line->addWidget(sentence, 1, Qt::AlignVCenter);
      // Stays null for suggestions without a title, and the pair stored below passes that null on
      // to readers of suggestionRows().
      QAbstractButton* button = nullptr;
      if (const auto title = buttonTitle(suggestion)) {
        QuietButtonStyle style;
        style.height = 28;
        auto* quiet = new QuietButton(qs(*title), style, this);
        using K = GameCheck::Suggestion::Kind;
        if (suggestion.kind == K::showGame) {
          // Copies the game id, as the suggestion belongs to a local list that is gone by the time
          // of a click. With the card as context object, the connection ends when the card is
          // destroyed.
          connect(quiet, &QAbstractButton::clicked, this,
                  [this, id = suggestion.gameID] { actions_.showGame(id); });
        } else if (suggestion.kind == K::vote) {
          connect(quiet, &QAbstractButton::clicked, this, [this] { actions_.vote(); });
        } else {
          quiet->setEnabled(actions_.canLookUp);
          connect(quiet, &QAbstractButton::clicked, this, [this] { actions_.lookUp(); });
        }
        line->addWidget(quiet, 0, Qt::AlignVCenter);
        button = quiet;
      }
      block->addLayout(line);
      suggestions_.emplace_back(sentence, button);
    }
    column->addLayout(block);
  }
}

// Draws only the raised background and its hairline, with the same half-pixel inset as the tag;
// the child widgets paint over it.
void GameCheckAnswerCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(qColor(Color::hairline(false, highContrast(this))), 1));
  painter.setBrush(qColor(Brand::raisedColor));
  painter.drawRoundedRect(box, 16, 16);
}

}  // namespace ombrel
