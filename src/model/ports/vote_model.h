// The community vote the model's vote news reads: what the player voted for and which of
// those votes came true.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <functional>

#include "base/date.h"
#include "model/ports/vote_records.h"
#include "model/ports/vote_standing.h"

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

  // What the vote views read and do; without a vote service there is nothing to read and
  // nothing can be voted for.
  virtual std::optional<VoteBoard> board() const { return std::nullopt; }
  virtual std::optional<VoteBallot> ballot() const { return std::nullopt; }
  // The app id whose change is on its way.
  virtual std::optional<std::int64_t> sending() const { return std::nullopt; }
  virtual std::optional<std::string> problem() const { return std::nullopt; }
  virtual std::optional<std::int64_t> problemAppID() const { return std::nullopt; }
  virtual std::optional<VoteConfirmation> confirmation() const { return std::nullopt; }
  virtual bool canVote() const { return false; }
  virtual bool practice() const { return false; }
  virtual bool offline() const { return false; }
  // False in a build without a vote service: nothing is wrong with the connection then.
  virtual bool inBuild() const { return true; }
  // A fetch of the board or the ballot is under way.
  virtual bool loading() const { return false; }
  // From the ballot and the board alone when the vote knows nothing of the catalogue.
  virtual VoteStanding standing(std::int64_t appID, const std::string& title, bool mac) const {
    (void)title;
    const std::optional<VoteBallot> held = ballot();
    return VoteStanding::decide(appID, held ? std::optional(held->votes) : std::nullopt, board(),
                                std::nullopt, std::nullopt, mac);
  }
  // `done` runs on the main thread once the change or the refresh ended.
  virtual void toggle(std::int64_t appID, const std::string& title, const Date& now,
                      std::function<void()> done = {}) {
    (void)appID, (void)title, (void)now;
    if (done) done();
  }
  virtual void refresh(bool force, const Date& now, double minimumAge,
                       std::function<void()> done = {}) {
    (void)force, (void)now, (void)minimumAge;
    if (done) done();
  }
  virtual void clearMessages() {}
  // Votes given back that the player hasn't seen, newest first.
  virtual std::vector<VoteBallot::Returned> unseenReturns() const { return {}; }
  // The player saw the returned vote; it leaves the unseen ones.
  virtual void markSeen(const VoteBallot::Returned& returned) { (void)returned; }
  // Told after every change of what the views read.
  virtual void onChange(std::function<void()> changed) { (void)changed; }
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
