// The players' report board as the service or the cache file gives it, and a share's or a
// report's reply: any bytes read leniently, and a board that reads is written back to a
// document that reads as the same board.
#include <cstdint>
#include <string_view>

#include "community/report_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto board = ombrel::ReportBoard::decoded(bytes);
  if (!board) return 0;
  const auto again = ombrel::ReportBoard::decoded(board->encoded());
  if (!again || !(*again == *board)) __builtin_trap();
  for (const auto& game : board->games) {
    (void)ombrel::ReportBoard::playersText(&game);
  }
  return 0;
}
