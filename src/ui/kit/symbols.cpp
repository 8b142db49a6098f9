#include "ui/kit/symbols.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <array>
#include <cmath>
#include <map>

namespace ombrel::Symbols {

namespace {

constexpr std::array kTable{
    // Closing, help and warnings.
    Entry{"xmark", 0xE5CD},                     // close
    Entry{"xmark.circle.fill", 0xE5C9},         // cancel
    Entry{"questionmark", 0xEB8B},              // question_mark
    Entry{"questionmark.circle", 0xE8FD},       // help_outline
    Entry{"exclamationmark.triangle", 0xF083},  // warning_amber
    // Activities.
    Entry{"shippingbox", 0xE1A1},        // inventory_2
    Entry{"doc.on.doc", 0xE14D},         // content_copy
    Entry{"arrow.down.circle", 0xF181},  // arrow_circle_down
    // The update bell.
    Entry{"bell", 0xE7F5},       // notifications_none
    Entry{"bell.fill", 0xE7F4},  // notifications
    // Settings panes and game settings.
    Entry{"slider.horizontal.3", 0xE429},  // tune
    Entry{"gearshape", 0xE8B8},            // settings
    Entry{"gamecontroller", 0xEA28},       // sports_esports
    Entry{"display", 0xEF5B},              // monitor
    Entry{"square.stack.3d.up", 0xE53B},   // layers
    Entry{"cpu", 0xE322},                  // memory
    Entry{"lifepreserver", 0xEF73},        // support
    Entry{"info.circle", 0xE88F},          // info_outline
    // The library window: its top bar, shelf, palette rows and actions.
    Entry{"magnifyingglass", 0xE8B6},                  // search
    Entry{"return", 0xE31B},                           // keyboard_return
    Entry{"circle", 0xEF4A},                           // circle
    Entry{"bag", 0xF1CC},                              // shopping_bag
    Entry{"battery.50percent", 0xEBE2},                // battery_4_bar
    Entry{"bubble.left.and.bubble.right", 0xE0BF},     // forum
    Entry{"chart.bar.fill", 0xE26B},                   // bar_chart
    Entry{"chart.xyaxis.line", 0xE6E1},                // show_chart
    Entry{"checklist", 0xE6B1},                        // checklist
    Entry{"checkmark", 0xE5CA},                        // check
    Entry{"checkmark.circle", 0xE92D},                 // check_circle_outline
    Entry{"checkmark.circle.fill", 0xE86C},            // check_circle
    Entry{"checkmark.seal", 0xE8E8},                   // verified_user
    Entry{"checkmark.seal.fill", 0xEF76},              // verified
    Entry{"chevron.right", 0xE5CC},                    // chevron_right
    Entry{"clock", 0xE8B5},                            // schedule
    Entry{"clock.arrow.circlepath", 0xE889},           // history
    Entry{"gauge.with.dots.needle.67percent", 0xE9E4},  // speed
    Entry{"doc.text.magnifyingglass", 0xE880},         // find_in_page
    Entry{"doc.zipper", 0xEB2C},                       // folder_zip
    Entry{"envelope", 0xE0E1},                         // mail_outline
    Entry{"externaldrive.badge.timemachine", 0xE864},  // backup
    Entry{"folder", 0xE2C8},                           // folder_open
    Entry{"folder.badge.plus", 0xE2CC},                // create_new_folder
    Entry{"gamecontroller.fill", 0xE338},              // videogame_asset
    Entry{"hand.raised", 0xE925},                      // pan_tool
    Entry{"ellipsis", 0xE5D3},                         // more_horiz
    Entry{"house", 0xE88A},                            // home
    Entry{"minus.app", 0xE909},                        // indeterminate_check_box
    Entry{"photo.on.rectangle", 0xE413},               // photo_library
    Entry{"play.circle", 0xE039},                      // play_circle_outline
    Entry{"play.fill", 0xE037},                        // play_arrow
    Entry{"plus", 0xE145},                             // add
    Entry{"plus.app", 0xE146},                         // add_box
    Entry{"questionmark.diamond", 0xF1C0},             // help_center
    Entry{"record.circle", 0xE837},                    // radio_button_checked
    // Clips: the toast's kinds and the screen recording sheet's points.
    Entry{"film", 0xE02C},                             // movie
    Entry{"exclamationmark.triangle.fill", 0xE002},    // warning
    Entry{"exclamationmark.circle.fill", 0xE000},      // error
    Entry{"macwindow", 0xE069},                        // web_asset
    Entry{"memorychip", 0xE322},                       // memory
    Entry{"lock", 0xE897},                             // lock
    Entry{"calendar", 0xE935},                         // calendar_today
    Entry{"safari", 0xE87A},                           // explore
    Entry{"shuffle", 0xE043},                          // shuffle
    Entry{"sparkles", 0xE65F},                         // auto_awesome
    // The community panel: its people and the chat service's mark.
    Entry{"person.2.fill", 0xF233},                    // groups
    Entry{"discord", 0xEA6C},                          // discord
    Entry{"square.grid.3x3", 0xE5C3},                  // apps
    Entry{"star", 0xE838},                             // star
    Entry{"star.slash", 0xE83A},                       // star_border
    Entry{"stop.circle", 0xEF71},                      // stop_circle
    Entry{"trash", 0xE92E},                            // delete_outline
    Entry{"tv", 0xE333},                               // tv
    // The Play on TV card: how a TV connects and which display is which.
    Entry{"cable.connector", 0xEFE6},                  // cable
    Entry{"laptopcomputer", 0xE31E},                   // laptop
    Entry{"rectangle.on.rectangle", 0xE3E0},           // filter_none
    // The ways to add a game.
    Entry{"cart", 0xE8CC},                             // shopping_cart
    Entry{"arrow.down.doc", 0xE2C4},                   // file_download
    Entry{"tray.and.arrow.down", 0xE168},              // move_to_inbox
    Entry{"square.and.arrow.down.on.square", 0xE8D7},  // system_update_alt
    Entry{"square.grid.2x2", 0xE9B0},                  // grid_view
    Entry{"arrow.right", 0xE5C8},                      // arrow_forward
    Entry{"arrow.uturn.backward.circle", 0xE042},      // replay
    Entry{"chevron.left", 0xE5CB},                     // chevron_left
    Entry{"chevron.up.chevron.down", 0xE5D7},          // unfold_more
    Entry{"arrow.turn.down.right", 0xE5DA},            // subdirectory_arrow_right
    Entry{"exclamationmark.circle", 0xE001},           // error_outline
};

}  // namespace

std::span<const Entry> table() { return kTable; }

std::optional<char32_t> codepoint(std::string_view name) {
  for (const Entry& entry : kTable) {
    if (entry.name == name) return entry.codepoint;
  }
  return std::nullopt;
}

QFont font(double size) {
  QFont result{QString::fromLatin1(fontFamily)};
  // The font's glyphs fill about five sixths of their square, where a symbol of a type size
  // is about as tall as that size.
  result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 1.2))));
  result.setStyleStrategy(QFont::NoFontMerging);
  return result;
}

bool draw(QPainter& painter, std::string_view name, const QRectF& box, IconSize size) {
  return draw(painter, name, box, size.size());
}

namespace {

// A symbol shaped once at a size; the interface draws a few dozen of them over and over.
struct ShapedSymbol {
  QFont font;
  QStaticText text;
  QSizeF size;
  double lineHeight = 0;
};

// Painting happens on the GUI thread only.
const ShapedSymbol& shaped(char32_t glyph, double size) {
  static std::map<std::pair<char32_t, double>, ShapedSymbol> kept;
  auto found = kept.find({glyph, size});
  if (found != kept.end()) return found->second;
  ShapedSymbol made;
  made.font = font(size);
  const QFont& drawn = made.font;
  char32_t text[] = {glyph};
  made.text.setTextFormat(Qt::PlainText);
  made.text.setText(QString::fromUcs4(text, 1));
  made.text.prepare(QTransform(), drawn);
  made.size = made.text.size();
  made.lineHeight = QFontMetricsF(drawn).height();
  return kept.emplace(std::make_pair(glyph, size), std::move(made)).first->second;
}

}  // namespace

bool draw(QPainter& painter, std::string_view name, const QRectF& box, double size) {
  std::optional<char32_t> glyph = codepoint(name);
  if (!glyph) return false;
  const ShapedSymbol& symbol = shaped(*glyph, size);
  painter.save();
  painter.setFont(symbol.font);
  // Centred as a single line of text is.
  painter.drawStaticText(
      QPointF(box.center().x() - symbol.size.width() / 2, box.center().y() - symbol.lineHeight / 2),
      symbol.text);
  painter.restore();
  return true;
}

}  // namespace ombrel::Symbols
