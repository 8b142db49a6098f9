// The vote board (from the service or community/vote-board.json) and a ballot reply: any
// bytes read without a throw, and a board that reads is written back to the same board.
#include <cstdint>
#include <string_view>

#include "model/ports/vote_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto board = ombrel::VoteBoard::decoded(bytes)) {
    const auto again = ombrel::VoteBoard::decoded(board->encoded());
    if (!again || !(*again == *board)) __builtin_trap();
    for (const auto& game : board->games) (void)ombrel::VoteBoard::place(game.appID, board);
  }
  if (const auto reply = ombrel::VoteReply::decoded(bytes)) {
    (void)reply->ballot.appIDs({1, "x"});
    if (reply->board) (void)reply->board->encoded();
  }
  return 0;
}
