// The community vote the model's vote news reads: what the player voted for and which of
// those votes came true.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"

namespace ombrel {

struct VoteCameTrue {
  std::int64_t appID = 0;
  std::string title;
  std::optional<std::string> version;
  bool operator==(const VoteCameTrue&) const = default;
};

class VoteModel {
 public:
  virtual ~VoteModel() = default;
  // Steam app id to title of every game voted for.
  virtual std::map<std::int64_t, std::string> votedGames() const = 0;
  virtual std::vector<VoteCameTrue> newlyCameTrue(const std::set<std::int64_t>& tuned,
                                                  const std::optional<std::string>& appVersion,
                                                  const Date& now) = 0;
  virtual void announce(const VoteCameTrue& news) = 0;
  virtual std::vector<VoteCameTrue> cameTrueNotes() const = 0;
  virtual void dismissCameTrue(const VoteCameTrue& note) = 0;
};

// Stand-in until the community exists: no votes.
class VoteModelStandIn : public VoteModel {
 public:
  std::map<std::int64_t, std::string> votedGames() const override { return {}; }
  std::vector<VoteCameTrue> newlyCameTrue(const std::set<std::int64_t>&,
                                          const std::optional<std::string>&, const Date&) override {
    return {};
  }
  void announce(const VoteCameTrue&) override {}
  std::vector<VoteCameTrue> cameTrueNotes() const override { return {}; }
  void dismissCameTrue(const VoteCameTrue&) override {}
};

}  // namespace ombrel
