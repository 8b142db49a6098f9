// One problem the player is told about, with the way out the issue catalogue gives it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/issue_code.h"
#include "core/store.h"
#include "model/view/activity_item.h"
#include "model/view/setting_link.h"

namespace ombrel {

// What fixing an issue does: the way out the issue catalogue gives it, with the store,
// game, Windows component or setting it acts on.
struct Recovery {
  enum class Kind {
    setUpStore,
    openStore,
    showStore,
    quitStoreAndRetry,
    restartStore,
    chooseProgram,
    showInFinder,
    useDirectX11,
    installComponent,
    openSetting,
    tryAgain,
    repairEngine,
    installRosetta,
    openStorageSettings,
    downloadOmbrel,
    quitAllAndRetry,
    moveToApplications,
    openSoftwareUpdate,
    // Puts `path` on the clipboard; the card stays.
    copyPath,
    // Put a mail's recipient, subject and text, or a web address, on the clipboard (held in
    // `path`); the card stays.
    copyDraft,
    copyLink,
    none,
  };

  Kind kind = Kind::none;
  // For the store cases.
  std::optional<Store> store;
  // For chooseProgram, showInFinder, useDirectX11 and installComponent.
  std::optional<std::string> gameID;
  // For installComponent: the Windows component's id.
  std::optional<std::string> component;
  // For openSetting.
  std::optional<SettingLink> setting;
  // For copyPath, copyDraft and copyLink: what is copied.
  std::optional<std::string> path{};

  static Recovery of(Kind kind) { return Recovery{kind, {}, {}, {}, {}}; }
  static Recovery forStore(Kind kind, Store store) { return Recovery{kind, store, {}, {}, {}}; }
  static Recovery forGame(Kind kind, std::string gameID) {
    return Recovery{kind, {}, std::move(gameID), {}, {}};
  }
  static Recovery installComponentFor(std::string gameID, std::string component) {
    return Recovery{Kind::installComponent, {}, std::move(gameID), std::move(component), {}};
  }
  static Recovery openSettingAt(SettingLink link) {
    return Recovery{Kind::openSetting, {}, {}, {}, std::move(link)};
  }
  static Recovery copyPathOf(std::string path) {
    return Recovery{Kind::copyPath, {}, {}, {}, {}, std::move(path)};
  }
  static Recovery copying(Kind kind, std::string text) {
    return Recovery{kind, {}, {}, {}, {}, std::move(text)};
  }
  // The copy kinds the card itself carries out.
  bool copies() const {
    return kind == Kind::copyPath || kind == Kind::copyDraft || kind == Kind::copyLink;
  }

  // Where downloadOmbrel sends the player: the product site's download page.
  static const std::string& downloadURL();

  bool operator==(const Recovery&) const = default;
};

struct Issue {
  std::string id;
  IssueCode code;
  ActivityItem::Scope scope;
  std::string title;
  std::string message;
  Recovery recovery;
  std::optional<std::string> log;

  // The web help page of the issue's code.
  std::string helpURL() const;

  bool operator==(const Issue&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::Recovery> {
  std::size_t operator()(const ombrel::Recovery& recovery) const noexcept;
};

template <>
struct std::hash<ombrel::Issue> {
  std::size_t operator()(const ombrel::Issue& issue) const noexcept;
};
