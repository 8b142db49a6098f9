/*
 * Translates between stored key codes and X keysyms by scanning constant arrays of pairs from the
 * top, with no state kept between calls. Both directions read the main table, so a row added there
 * works both ways. The modifier rows are read only when going from keysym to code.
 */
#include "platform/key_positions.h"

#include <X11/keysym.h>

#include <array>
#include <utility>

namespace ombrel::KeyPositions {

namespace {

// Codes and keysyms must each stay unique, since a scan stops at its first match. Letters are
// listed by their lowercase keysym.
constexpr std::pair<std::uint32_t, std::uint32_t> table[] = {
    {0, XK_a},  {11, XK_b}, {8, XK_c},  {2, XK_d},  {14, XK_e}, {3, XK_f},  {5, XK_g},
    {4, XK_h},  {34, XK_i}, {38, XK_j}, {40, XK_k}, {37, XK_l}, {46, XK_m}, {45, XK_n},
    {31, XK_o}, {35, XK_p}, {12, XK_q}, {15, XK_r}, {1, XK_s},  {17, XK_t}, {32, XK_u},
    {9, XK_v},  {13, XK_w}, {7, XK_x},  {16, XK_y}, {6, XK_z},
    {29, XK_0}, {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {23, XK_5}, {22, XK_6},
    {26, XK_7}, {28, XK_8}, {25, XK_9},
    {27, XK_minus}, {24, XK_equal}, {33, XK_bracketleft}, {30, XK_bracketright},
    {41, XK_semicolon}, {39, XK_apostrophe}, {43, XK_comma}, {47, XK_period}, {44, XK_slash},
    {42, XK_backslash}, {50, XK_grave},
    {36, XK_Return}, {48, XK_Tab}, {51, XK_BackSpace}, {117, XK_Delete}, {115, XK_Home},
    {119, XK_End}, {116, XK_Prior}, {121, XK_Next}, {123, XK_Left}, {124, XK_Right},
    {126, XK_Up}, {125, XK_Down}, {49, XK_space}, {53, XK_Escape},
    {82, XK_KP_0}, {83, XK_KP_1}, {84, XK_KP_2}, {85, XK_KP_3}, {86, XK_KP_4}, {87, XK_KP_5},
    {88, XK_KP_6}, {89, XK_KP_7}, {91, XK_KP_8}, {92, XK_KP_9}, {69, XK_KP_Add},
    {78, XK_KP_Subtract}, {67, XK_KP_Multiply}, {75, XK_KP_Divide}, {65, XK_KP_Decimal},
    {76, XK_KP_Enter},
    {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6},
    {98, XK_F7}, {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12},
    {105, XK_F13}, {107, XK_F14}, {113, XK_F15}, {106, XK_F16}, {64, XK_F17}, {79, XK_F18},
    {80, XK_F19}, {90, XK_F20},
};

// The modifier keys, stored by position too, so a recorder can tell one was pressed alone.
constexpr std::pair<std::uint32_t, std::uint32_t> modifiers[] = {
    {55, XK_Super_L}, {54, XK_Super_R}, {56, XK_Shift_L}, {60, XK_Shift_R}, {58, XK_Alt_L},
    {61, XK_Alt_R}, {59, XK_Control_L}, {62, XK_Control_R}, {57, XK_Caps_Lock}, {63, XK_Meta_L},
};

}  // namespace

// Code 0 is the A key, so a missing key has to be an empty optional, not zero. A modifier's code,
// such as 55, gets none.
std::optional<std::uint32_t> keysym(std::uint32_t keyCode) {
  for (const auto& [code, sym] : table) {
    if (code == keyCode) return sym;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> keyCode(std::uint32_t keysym) {
  // Folds capitals onto the table's rows: XK_A (0x41) plus 0x20 becomes XK_a (0x61), giving code
  // 0. Other shifted symbols aren't folded, so XK_exclam finds nothing.
  if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
  for (const auto& [code, sym] : table) {
    if (sym == keysym) return code;
  }
  for (const auto& [code, sym] : modifiers) {
    if (sym == keysym) return code;
  }
  return std::nullopt;
}

}  // namespace ombrel::KeyPositions
