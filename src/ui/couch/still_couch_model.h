// A couch model that moves the selection and does nothing else: demo scenes and benches draw
// couch mode over a fixed state with it, and nothing leaves the picture.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/couch/couch_controller.h"

namespace ombrel {

class StillCouchModel final : public CouchModel {
 public:
  struct Inputs {
    // Where a selection goes: the scene's state or its view store.
    std::function<void(const std::string& gameID)> select;
    // Why quitting needs the player's yes; none: it never does.
    std::function<std::optional<std::string>(const ViewState&)> quitReason{};
    // A starting game's launch can be stopped.
    bool canStop = false;
  };

  explicit StillCouchModel(Inputs inputs) : in_(std::move(inputs)) {}
  // Selects by writing the state's selection.
  explicit StillCouchModel(ViewState* state)
      : StillCouchModel(Inputs{.select = [state](const std::string& id) { state->selectedID = id; }}) {}

  bool demo() const override { return true; }
  void select(const std::string& gameID) override {
    if (in_.select) in_.select(gameID);
  }
  void perform(const PrimaryAction&, const std::string&) override {}
  void resolveIssue(const std::string&) override {}
  void answerRun(const std::string&, RunVerdict) override {}
  void dismissRun(const std::string&) override {}
  void stopWork(const std::string&) override {}
  void quit() override {}
  bool anythingRunning() const override { return false; }
  bool canReport(const std::string&) const override { return false; }
  std::optional<std::string> quitReason(const ViewState& state) const override {
    return in_.quitReason ? in_.quitReason(state) : std::nullopt;
  }
  bool canStop(const GameItem&, const ViewState&) const override { return in_.canStop; }
  void setGameSetting(GameSettingKey, const GameSettingValue&, const std::string&) override {}

 private:
  Inputs in_;
};

}  // namespace ombrel
