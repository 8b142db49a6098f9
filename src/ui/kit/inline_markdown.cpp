/*
 * Turns a short text with marks into runs of one look each, and fills a document from them. read()
 * scans from left to right and calls itself on the text inside a mark with the look extended, so
 * styles nest, while add() joins neighbours of equal look. An unclosed code or strong mark, or a
 * bracket that begins no complete link, sets a flag that makes parse() drop the runs and return
 * the text as typed. The marks are ASCII, so cutting at them never splits a UTF-8 character.
 */
#include "ui/kit/inline_markdown.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "base/brand.h"
#include "base/utf8.h"
#include "ui/kit/tokens.h"

namespace ombrel::InlineMarkdown {

namespace {

constexpr std::string_view settingsPrefix = "ombrel://settings/";

struct Parser {
  std::string_view text;
  std::vector<InlineRun> runs;
  bool failed = false;

  void add(std::string piece, const InlineRun& look) {
    if (piece.empty()) return;
    if (!runs.empty()) {
      InlineRun& last = runs.back();
      if (last.strong == look.strong && last.emphasis == look.emphasis && last.code == look.code &&
          last.link == look.link) {
        last.text += piece;
        return;
      }
    }
    InlineRun run = look;
    run.text = std::move(piece);
    runs.push_back(std::move(run));
  }

  // Reads text[from, to) with the look; marks inside strong or emphasis nest.
  void read(std::size_t from, std::size_t to, InlineRun look) {
    std::string plain;
    std::size_t at = from;
    auto flush = [&] {
      add(std::move(plain), look);
      plain.clear();
    };
    while (at < to && !failed) {
      const char c = text[at];
      if (c == '`') {
        const std::size_t end = text.find('`', at + 1);
        // A closing mark at or past `to` belongs to the text around this range, so it doesn't
        // count.
        if (end == std::string_view::npos || end >= to) {
          failed = true;
          return;
        }
        flush();
        InlineRun code = look;
        code.code = true;
        // Added directly and not through read(), so marks inside code stay as typed.
        add(std::string(text.substr(at + 1, end - at - 1)), code);
        at = end + 1;
      } else if (c == '*' && at + 1 < to && text[at + 1] == '*') {
        const std::size_t end = text.find("**", at + 2);
        // Both closing stars must lie inside the range. For "**a**", `end` is 3 and `to` is 5,
        // which just fits, and read() gets the range from 2 to 3.
        if (end == std::string_view::npos || end + 2 > to) {
          failed = true;
          return;
        }
        flush();
        InlineRun strong = look;
        strong.strong = true;
        read(at + 2, end, strong);
        at = end + 2;
      } else if ((c == '*' || c == '_') && at + 1 < to && text[at + 1] != ' ' &&
                 (at == from || text[at - 1] == ' ' || text[at - 1] == '(' ||
                  text[at - 1] == '\n')) {
        // Emphasis opens only at the start of a word, so "a*b" and snake_case stay as typed.
        const std::size_t end = text.find(c, at + 1);
        // Unlike an open code or strong mark, a lone star or underscore is ordinary text and
        // doesn't fail the parse.
        if (end == std::string_view::npos || end >= to) {
          plain += c;
          ++at;
          continue;
        }
        flush();
        InlineRun emphasis = look;
        emphasis.emphasis = true;
        read(at + 1, end, emphasis);
        at = end + 1;
      } else if (c == '[') {
        const std::size_t close = text.find("](", at + 1);
        const std::size_t end =
            close == std::string_view::npos ? std::string_view::npos : text.find(')', close + 2);
        // A "[" that opens no link fails the whole text, so "[1] note" comes back as one plain
        // run.
        if (close == std::string_view::npos || end == std::string_view::npos || end >= to) {
          failed = true;
          return;
        }
        flush();
        const std::string address(text.substr(close + 2, end - close - 2));
        InlineRun link = look;
        if (allowedLink(address)) link.link = address;
        read(at + 1, close, link);
        at = end + 1;
      } else {
        plain += c;
        ++at;
      }
    }
    flush();
  }
};

}  // namespace

bool allowedLink(std::string_view address) {
  if (settingsRow(address)) return true;
  if (!address.starts_with("https://") || address.size() <= 8) return false;
  for (char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '<' || c == '>' || c == '\\')
      return false;
  return true;
}

std::optional<SettingsRow> settingsRow(std::string_view address) {
  if (!address.starts_with(settingsPrefix)) return std::nullopt;
  return enumFromRaw<SettingsRow>(address.substr(settingsPrefix.size()));
}

std::vector<InlineRun> parse(std::string_view text) {
  InlineRun unchanged;
  unchanged.text = std::string(text);
  // Checked before any parsing, so read() works on whole characters only.
  if (!isValidUTF8(text)) return {unchanged};
  Parser parser{text, {}, false};
  parser.read(0, text.size(), InlineRun{});
  if (parser.failed) return {unchanged};
  return parser.runs;
}

std::string plainText(std::string_view text) {
  std::string all;
  for (const InlineRun& run : parse(text)) all += run.text;
  return all;
}

void fill(QTextDocument& document, std::string_view text, double fontSize) {
  document.clear();
  QTextCursor cursor(&document);
  for (const InlineRun& run : parse(text)) {
    QTextCharFormat format;
    QFont font = qFont(FontToken{fontSize, run.strong ? FontWeight::semibold : FontWeight::regular,
                                 run.code ? FontDesign::monospaced : FontDesign::standard});
    font.setItalic(run.emphasis);
    format.setFont(font);
    format.setForeground(qColor(Brand::creamColor, run.link ? 1.0 : 0.84));
    if (run.link) {
      format.setAnchor(true);
      format.setAnchorHref(QString::fromStdString(*run.link));
      format.setFontUnderline(true);
      format.setUnderlineColor(qColor(Brand::garnetLitColor));
    }
    cursor.insertText(QString::fromStdString(run.text), format);
  }
}

}  // namespace ombrel::InlineMarkdown
