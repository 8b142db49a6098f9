/*
 * Answers questions about a found game by looking at which alternative its source and kind
 * variants hold: the names a row shows, the store and folder to work with, a slug for file names,
 * and hash values. Source and Kind each answer for themselves, and ImportCandidate combines the
 * two, with item() gathering the results into one row. Everything here works on values already in
 * the candidate; no path is looked up on disk. Nothing is cached either, so changing a field
 * changes the next answer.
 */
#include "library/adding/import_candidate.h"

#include "base/hashing.h"
#include "base/unicode.h"
#include "core/localizer.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Merges several lambdas into one visitor, so std::visit picks a branch by the alternative's type.
// A new alternative without a branch stops the build at each such visit.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The last name of a folder path, also when it is written with a trailing "/".
std::string lastName(const fs::path& folder) {
  const fs::path clean = folder.lexically_normal();
  std::string name = clean.filename().string();
  // "/games/Foo/" keeps its trailing slash when normalised and so has an empty filename; its
  // parent "/games/Foo" gives "Foo". The root has no name either way and yields an empty string.
  if (name.empty()) name = clean.parent_path().filename().string();
  return name;
}

std::size_t pathHash(const fs::path& path) { return std::hash<std::string>{}(path.native()); }

}  // namespace

std::string ImportCandidate::Source::appName() const {
  return std::visit(Overloaded{
                        [](const CrossOver&) { return std::string("CrossOver"); },
                        [](const Quarlo&) { return std::string("Quarlo"); },
                        [](const Folder& folder) {
                          if (folder.app) return *folder.app;
                          if (!folder.trail.empty()) return folder.trail.front();
                          return lastName(folder.prefix);
                        },
                    },
                    value);
}

// For a folder only the prefix counts: the same prefix reached by another trail, or under another
// app name, keeps its key.
std::string ImportCandidate::Source::key() const {
  return std::visit(Overloaded{
                        [](const CrossOver& bottle) { return "crossover:" + bottle.bottle; },
                        [](const Quarlo&) { return std::string("quarlo"); },
                        [](const Folder& folder) { return "folder:" + folder.prefix.string(); },
                    },
                    value);
}

Store ImportCandidate::Kind::store() const {
  if (const auto* game = std::get_if<BattlenetGame>(&value)) {
    return battlenet_region::store(game->region);
  }
  // Whatever isn't a Battle.net game lands here, so a third kind would count as Steam without a
  // build error.
  return Store::steam;
}

const fs::path& ImportCandidate::Kind::folder() const {
  // The spelled-out return type matters: a deduced one would copy the path and leave the caller a
  // reference to a dead temporary. The reference lasts as long as this Kind.
  return std::visit([](const auto& game) -> const fs::path& { return game.folder; }, value);
}

std::string ImportCandidate::bottleLabel() const {
  return std::visit(Overloaded{
                        [](const Source::CrossOver& bottle) { return bottle.bottle; },
                        [this](const Source::Quarlo&) { return store::title(store()); },
                        [](const Source::Folder& folder) {
                          // The innermost name, where appName() falls back on the outermost: the
                          // trail {"Apps", "Games"} without an app gives the label "Games" and the
                          // app name "Apps".
                          if (!folder.trail.empty()) return folder.trail.back();
                          return lastName(folder.prefix);
                        },
                    },
                    source.value);
}

std::optional<std::string> ImportCandidate::note() const {
  if (!std::holds_alternative<Source::Quarlo>(source.value)) return std::nullopt;
  return localized("Shaders are rebuilt on first play.",
                   "Note on a game brought over from the Quarlo launcher");
}

std::optional<std::string> ImportCandidate::foundIn() const {
  const auto* folder = std::get_if<Source::Folder>(&source.value);
  if (!folder || folder->trail.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& name : folder->trail) {
    if (!joined.empty()) joined += " \u203A ";
    joined += name;
  }
  return joined;
}

ImportCandidateItem ImportCandidate::item() const {
  // Filled by position, so the order must follow the row's fields; swapping two of the flags would
  // still compile.
  return ImportCandidateItem{id,        title,      source.appName(), bottleLabel(),
                             sizeBytes, sameVolume, store(),          note(),
                             foundIn(), false,      otherVolume};
}

std::vector<std::string> ImportCandidate::slugPieces(std::string_view text) {
  std::vector<std::string> pieces;
  // Goes by scalar, not by byte, so a precomposed "é" becomes one "-" instead of two. "steam:570"
  // gives "steam-570" when joined. Runs of "-" are not shortened, and different texts can share a
  // slug.
  for (const char32_t scalar : Unicode::scalars(text)) {
    const bool kept = (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z') ||
                      (scalar >= U'0' && scalar <= U'9');
    pieces.push_back(kept ? std::string(1, static_cast<char>(scalar)) : std::string("-"));
  }
  return pieces;
}

}  // namespace ombrel

std::size_t std::hash<ombrel::ImportCandidate::Source>::operator()(
    const ombrel::ImportCandidate::Source& source) const noexcept {
  using Source = ombrel::ImportCandidate::Source;
  // Starting from the alternative's index lets the kind of source count as well as its contents.
  std::size_t seed = source.value.index();
  std::visit(ombrel::Overloaded{
                 [&](const Source::CrossOver& bottle) {
                   ombrel::hashing::combine(seed, ombrel::hashing::of(bottle.bottle));
                 },
                 [&](const Source::Quarlo& quarlo) {
                   ombrel::hashing::combine(seed, ombrel::pathHash(quarlo.root));
                 },
                 [&](const Source::Folder& folder) {
                   ombrel::hashing::combine(seed, ombrel::hashing::all(folder.app, folder.trail));
                   ombrel::hashing::combine(seed, ombrel::pathHash(folder.prefix));
                 },
             },
             source.value);
  return seed;
}

std::size_t std::hash<ombrel::ImportCandidate::Kind>::operator()(
    const ombrel::ImportCandidate::Kind& kind) const noexcept {
  using Kind = ombrel::ImportCandidate::Kind;
  std::size_t seed = kind.value.index();
  std::visit(ombrel::Overloaded{
                 [&](const Kind::SteamGame& game) {
                   ombrel::hashing::combine(seed, ombrel::hashing::of(game.appID));
                   ombrel::hashing::combine(seed, ombrel::pathHash(game.folder));
                   ombrel::hashing::combine(seed, ombrel::pathHash(game.manifest));
                 },
                 [&](const Kind::BattlenetGame& game) {
                   ombrel::hashing::combine(seed, ombrel::hashing::all(game.code, game.region));
                   ombrel::hashing::combine(seed, ombrel::pathHash(game.folder));
                 },
             },
             kind.value);
  return seed;
}

std::size_t std::hash<ombrel::ImportCandidate>::operator()(
    const ombrel::ImportCandidate& candidate) const noexcept {
  // Covers the same fields as the defaulted equality. Filling in sizeBytes therefore makes a
  // candidate unequal to its earlier self, and one used as a key in a hashed container must not be
  // changed there.
  return ombrel::hashing::all(candidate.id, candidate.title, candidate.source, candidate.kind,
                              candidate.sizeBytes, candidate.sameVolume, candidate.compat,
                              candidate.gameID, candidate.processNames, candidate.otherVolume);
}
