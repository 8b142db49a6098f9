// The Engine pane of the settings window: the engine in use and its repair, the engine
// versions the app knows with what each can do and the player's choice among them, the
// updates, and the source code of the engines it offers. The window shows it in its form;
// it also stands alone. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "engine/engine_release.h"
#include "model/view/engine_info.h"

class QVBoxLayout;

namespace ombrel {

class AppModel;
class UIPreferences;
class SettingsFormRow;
class SettingsGroup;

class EnginePane : public QWidget {
 public:
  struct Inputs {
    // Required.
    std::shared_ptr<AppModel> model{};
    // None: the model's interface preferences.
    std::shared_ptr<UIPreferences> preferences{};
    // The version of the engine the app carries; none: the app's own.
    std::optional<std::string> bundledVersion{};
    // None: the releases the app knows now.
    std::optional<std::vector<EngineRelease>> releases{};
    // Opens a web address; nothing when empty.
    std::function<void(const std::string&)> openURL{};
    // Builds itself again on the model's changes; the settings window, which builds its
    // panes itself, leaves it off.
    bool follow = false;
  };

  // Every feature the pane has a label for, for the demo scenes that show them all.
  static const std::vector<std::string_view>& demoFeatures();
  // The engine versions whose source code the pane offers.
  static std::vector<std::string> sourceVersions(const std::optional<std::string>& installed,
                                                 const std::optional<std::string>& bundled);

  // One engine version as the pane offers it.
  struct Choice {
    enum class Mark { inUse, chosen, offered };
    std::string id;
    std::string title;
    // The engine told in words, and what sets it apart.
    std::string detail;
    // The labels of what it can do, in the pane's order; empty when it lists none.
    std::vector<std::string> features;
    Mark mark = Mark::offered;
    bool operator==(const Choice&) const = default;
  };
  // The releases to offer, in their order: test versions only when asked for, or when one is
  // in use or chosen.
  static std::vector<Choice> choices(const std::vector<EngineRelease>& releases,
                                     const EngineInfo& engine,
                                     const std::optional<std::string>& chosenID,
                                     const std::optional<std::string>& bundled, bool testVersions,
                                     Date now);

  explicit EnginePane(Inputs inputs, QWidget* parent = nullptr);
  ~EnginePane() override;

  // The pane's rows, in order.
  std::vector<SettingsFormRow*> rows() const;
  // Builds the rows again when what they show changed.
  void refresh();

 private:
  struct Shown;
  Shown read() const;
  void build();
  SettingsGroup* group(QVBoxLayout& form, const std::string& header);
  void buildEngine(QVBoxLayout& form);
  void buildVersions(QVBoxLayout& form);
  void buildSources(QVBoxLayout& form);
  void buildUpdates(QVBoxLayout& form);
  void choose(const std::string& id);

  Inputs in_;
  std::optional<std::string> bundled_;
  std::unique_ptr<Shown> shown_;
  QWidget* body_ = nullptr;
  bool refreshPending_ = false;
  std::shared_ptr<bool> alive_;
};

}  // namespace ombrel
