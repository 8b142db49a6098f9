// The records of the monthly vote as the service sends them and the views show them: the
// round's board (games, past picks, blocked games), the player's ballot, a ballot reply and
// the outcome of the last change. Lenient where the wire format says so: one bad element
// empties only the list it is in.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel {

struct VoteBoard {
  struct Game {
    std::int64_t appID = 0;
    std::string title{};
    std::int64_t votes = 0;
    bool operator==(const Game&) const = default;
  };
  struct Pick {
    enum class Status { picked, tuning, tuned, couldnt };
    std::string month{};
    std::int64_t appID = 0;
    std::string title{};
    std::int64_t votes = 0;
    Status status = Status::picked;
    std::optional<std::string> version{};
    std::optional<std::string> reason{};
    bool operator==(const Pick&) const = default;
    // "2026-05-440".
    std::string id() const;
  };
  struct Blocked {
    std::int64_t appID = 0;
    std::string title{};
    std::optional<std::string> reason{};
    bool operator==(const Blocked&) const = default;
  };

  std::string month{};
  std::int64_t closesAt = 0;
  std::int64_t ballots = 0;
  std::vector<Game> games{};
  std::vector<Pick> picks{};
  std::vector<Blocked> blocked{};
  std::int64_t now = 0;
  bool operator==(const VoteBoard&) const = default;

  static std::optional<VoteBoard> decoded(std::string_view text);
  static std::optional<VoteBoard> decoded(std::span<const std::uint8_t> bytes);
  // Throws DecodingError when a strict field is missing or of another kind.
  static VoteBoard fromJSON(const nlohmann::json& value);
  nlohmann::json toJSON() const;
  std::string encoded() const;

  // Place among the games with votes, 1-based, and the game's votes.
  static std::optional<std::pair<std::int64_t, std::int64_t>> place(
      std::int64_t appID, const std::optional<VoteBoard>& board);
  // count / total within 0...1; 0 for a total below 1.
  static double share(std::int64_t count, std::int64_t total);
};

std::string_view rawValue(VoteBoard::Pick::Status status);
std::optional<VoteBoard::Pick::Status> pickStatusFromRaw(std::string_view text);

struct VoteBallot {
  struct Entry {
    std::int64_t appID = 0;
    std::string title{};
    bool operator==(const Entry&) const = default;
  };
  struct Returned {
    std::int64_t appID = 0;
    std::string title{};
    std::optional<std::string> month{};
    std::optional<std::string> reason{};
    std::int64_t at = 0;
    bool operator==(const Returned&) const = default;
    // "440-1767225600".
    std::string id() const;
  };

  std::vector<Entry> votes{};
  std::vector<Returned> returned{};
  bool operator==(const VoteBallot&) const = default;

  static VoteBallot fromJSON(const nlohmann::json& value);
  nlohmann::json toJSON() const;

  static bool includes(const std::vector<Entry>& votes, std::int64_t appID);
  // The app ids after toggling the entry's vote; none when the ballot is full.
  std::optional<std::vector<std::int64_t>> appIDs(const Entry& toggling) const;
};

struct VoteReply {
  VoteBallot ballot{};
  std::optional<VoteBoard> board{};
  bool operator==(const VoteReply&) const = default;

  static std::optional<VoteReply> decoded(std::string_view text);
  static std::optional<VoteReply> decoded(std::span<const std::uint8_t> bytes);
};

struct VoteConfirmation {
  std::int64_t appID = 0;
  std::string title{};
  bool added = false;
  bool operator==(const VoteConfirmation&) const = default;
};

namespace VoteRules {
inline constexpr std::int64_t votesPerPlayer = 3;
}

}  // namespace ombrel
