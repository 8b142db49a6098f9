// The monthly vote's fixtures for its scenes: the vote games, boards dated from the real
// clock in UTC (so a picture's round is always open and closes at the end of this month), demo
// vote models that never reach the network, the Content Warning game of the vote line, and the
// capsule gallery of the top bar's vote button.
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "community/vote_model.h"
#include "core/game_item.h"
#include "model/steam_store.h"
#include "model/view/view_state.h"

namespace ombrel {

class LiveVoteModel;

namespace DemoScenes {

const VoteBoard::Game& voteGodOfWar();
const VoteBoard::Game& voteLethalCompany();
const VoteBoard::Game& voteMonsterHunter();
const VoteBoard::Game& voteNier();
const VoteBoard::Game& voteRepo();
const VoteBoard::Game& voteGuildWars();

// "%04d-%02d" of the month `offset` months from the start of the month of `now`, in UTC.
std::string voteMonth(int offset, std::chrono::system_clock::time_point now);
VoteBoard voteBoard(bool extraVote, bool picksOnly, bool leader,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The board fetch gives nothing and a ballot sent gets no reply.
LiveVoteModel::Service demoVoteService();
// A vote model over the demo service, without cache or preferences; nothing set.
std::shared_ptr<LiveVoteModel> demoVoteModel();
// Two votes (Lethal Company, NieR:Automata) on the plain board, or the one led by Guild Wars 2.
std::shared_ptr<LiveVoteModel> voteModel(bool leader);
// All three votes (R.E.P.O. the third) on the board with R.E.P.O.'s extra vote, and the
// confirmation of that vote.
std::shared_ptr<LiveVoteModel> fullVoteModel();

// Content Warning, installed, the game of the vote line scenes.
GameItem contentWarning();
VoteBoard voteLineBoard(bool voted,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
std::shared_ptr<LiveVoteModel> voteLineModel(bool voted);
const std::vector<SteamStoreClient::SearchItem>& voteSearchResults();
ViewState voteLineState();
ViewState shortPlayState();

}  // namespace DemoScenes

// The top bar's vote button in seven states, on a bright panel and on a dark one, with a
// caption naming the accessibility look it is drawn in.
class VoteCapsuleGallery : public QWidget {
 public:
  explicit VoteCapsuleGallery(QWidget* parent = nullptr);

  static std::vector<std::string> captions();
  // "Vote capsule", with ", Reduce Transparency" and ", Increase Contrast" as they apply.
  static std::string caption(bool solid, bool highContrast);
  QWidget* captionCapsule() const { return capsule_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void recaption();
  QWidget* capsule_ = nullptr;
};

}  // namespace ombrel
