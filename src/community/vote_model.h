// The monthly vote on this side: the round's board (cached in community/vote-board.json),
// the player's ballot as the service last told it, one vote change at a time with its
// confirmation or problem text, the refresh the views ask for, and the came-true
// bookkeeping kept in the preferences under "vote.". Main thread only; the service's
// blocking calls run on a worker and their answers come back through the main queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/main_queue.h"
#include "base/serial_queue.h"
#include "community/community_link.h"
#include "core/preference_store.h"
#include "model/ports/vote_model.h"
#include "model/ports/vote_records.h"

namespace ombrel {

class LiveVoteModel final : public VoteModel, public std::enable_shared_from_this<LiveVoteModel> {
 public:
  struct Answer {
    std::int64_t status = 0;
    std::optional<std::string> error{};
    std::vector<std::uint8_t> body{};
  };
  // Blocking. No list reads the ballot; a list (even empty) replaces the votes.
  using Sender =
      std::function<std::optional<Answer>(const std::optional<std::vector<VoteBallot::Entry>>&)>;
  struct Service {
    // Blocking; the board's bytes, none without a usable answer.
    std::function<std::optional<std::vector<std::uint8_t>>()> board;
    // Asked on the main thread; none when the ballot can't be reached now.
    std::function<Sender()> ballot;
    // Run on the worker before a request (the live one reads the key).
    std::function<void()> prepare;
    // False when this build has no vote service to reach; none means it has one.
    std::function<bool()> inBuild;

    static Service live(std::shared_ptr<CommunityLink> link);
    // Votes kept in memory on this machine, with a board of the current month made of them.
    static Service practice(std::function<Date()> now = &Date::now);
  };

  static constexpr double sheetRefreshInterval = 60;
  static constexpr double buttonRefreshAge = 600;
  static constexpr double ballotFreshFor = 120;

  struct Setup {
    Service service{};
    bool practice = false;
    std::optional<std::filesystem::path> cacheFile{};
    std::shared_ptr<PreferenceStore> defaults{};
    std::shared_ptr<MainQueue> main{};
    // The current clock for the ballot's age.
    std::function<Date()> clock = &Date::now;
  };

  static std::shared_ptr<LiveVoteModel> make(Setup setup);

  // Published state.
  std::optional<VoteBoard> board() const override { return board_; }
  const std::optional<Date>& fetchedAt() const { return fetchedAt_; }
  bool offline() const override { return offline_; }
  bool inBuild() const override { return !service_.inBuild || service_.inBuild(); }
  std::optional<VoteBallot> ballot() const override { return ballot_; }
  std::optional<std::int64_t> sending() const override { return sending_; }
  std::optional<std::string> problem() const override { return problem_; }
  std::optional<std::int64_t> problemAppID() const override { return problemAppID_; }
  std::optional<VoteConfirmation> confirmation() const override { return confirmation_; }
  bool loading() const override { return loading_; }
  bool practice() const override { return practice_; }
  bool canVote() const override;
  // The ballot, the board, the catalogue's support level and the compatibility entry decide.
  VoteStanding standing(std::int64_t appID, const std::string& title, bool mac) const override;

  // Demo scenes and tests set the published state directly; the ballot runs its hook.
  void setBoard(std::optional<VoteBoard> board);
  void setBallot(std::optional<VoteBallot> ballot);
  void setConfirmation(std::optional<VoteConfirmation> confirmation);

  // Runs `done` on the main thread once the refresh ran, was skipped or joined one.
  void refresh(bool force, const Date& now, double minimumAge = 60,
               std::function<void()> done = {}) override;
  void toggle(std::int64_t appID, const std::string& title, const Date& now,
              std::function<void()> done = {}) override;
  void clearMessages() override;

  std::vector<VoteBallot::Returned> unseenReturns() const override;
  void markSeen(const VoteBallot::Returned& returned) override;

  // Told after every change of the published state.
  void onChange(std::function<void()> changed) override { changed_.push_back(std::move(changed)); }

  static std::string message(std::int64_t status, const std::optional<std::string>& code,
                             bool reading);

  // The vote model port.
  std::map<std::int64_t, std::string> votedGames() const override;
  std::vector<VoteCameTrue> newlyCameTrue(const std::set<std::int64_t>& tuned,
                                          const std::optional<std::string>& appVersion,
                                          const Date& now) override;
  void announce(const VoteCameTrue& note) override;
  std::vector<VoteCameTrue> cameTrueNotes() const override { return cameTrueNotes_; }
  void dismissCameTrue(const VoteCameTrue& note) override { dismissCameTrue(note.appID); }
  void dismissCameTrue(std::int64_t appID);

 private:
  explicit LiveVoteModel(Setup setup);
  void load(const Date& now);
  void loadBoard(const Date& now);
  void finishRefresh();
  bool apply(const std::vector<std::uint8_t>& body, const Date& now);
  void store(VoteBoard board, const std::string& data, const Date& now);
  void ballotChanged();
  void saveAnnounced();
  void saveNotes();
  void changed();
  void change(std::int64_t appID, std::string title, Date now, VoteBallot ballot,
              std::function<void()> done);
  void endToggle(std::function<void()> done);
  // Why a request got no answer: the connection, or a build without the service.
  std::string unreachableText() const;
  template <class Work, class Then>
  void background(Work work, Then then);

  Service service_{};
  bool practice_;
  std::optional<std::filesystem::path> cacheFile_{};
  std::shared_ptr<PreferenceStore> defaults_{};
  std::shared_ptr<MainQueue> main_{};
  std::function<Date()> clock_;

  std::optional<VoteBoard> board_{};
  std::optional<Date> fetchedAt_{};
  bool offline_ = false;
  std::optional<VoteBallot> ballot_{};
  std::vector<VoteCameTrue> cameTrueNotes_{};
  std::optional<std::int64_t> sending_{};
  std::optional<std::string> problem_{};
  std::optional<std::int64_t> problemAppID_{};
  std::optional<VoteConfirmation> confirmation_{};
  bool loading_ = false;

  std::optional<Date> ballotAt_{};
  std::optional<Date> triedAt_{};
  bool triedWithBallot_ = false;
  bool refreshing_ = false;
  std::vector<std::function<void()>> refreshWaiters_;
  std::int64_t changes_ = 0;
  bool changing_ = false;
  std::map<std::int64_t, std::string> remembered_{};
  std::set<std::int64_t> announced_{};
  std::optional<std::int64_t> firstLook_{};
  std::set<std::int64_t> baseline_{};

  std::vector<std::function<void()>> changed_;
  std::unique_ptr<SerialQueue> worker_{};
};

namespace VoteCameTrueRules {
// The voted games a tuned pick (whose version the app has reached) or the tuned set makes
// come true, sorted by app id.
std::vector<VoteCameTrue> collect(const std::map<std::int64_t, std::string>& votedFor,
                                  const std::optional<VoteBoard>& board,
                                  const std::set<std::int64_t>& tunedAppIDs,
                                  const std::optional<std::string>& appVersion);
// True unless `tuned` orders after `app`, runs of digits counting as numbers.
bool isReached(std::string_view tuned, std::string_view app);
std::string heading();
std::string detail(const VoteCameTrue& note);
std::string announcement(const VoteCameTrue& note);
nlohmann::json toJSON(const std::vector<VoteCameTrue>& notes);
// None unless every element is a note.
std::optional<std::vector<VoteCameTrue>> fromJSON(const nlohmann::json& value);
}  // namespace VoteCameTrueRules

}  // namespace ombrel
