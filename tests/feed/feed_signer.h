// Index texts signed at test time with throwaway keys, and the valid items they list.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "feed/sha256.h"
#include "service/key_ring.h"
#include "support/signing_keys.h"

namespace ombrel::testing {

// One release key under one key id.
struct IndexSigner {
  std::int64_t kid = 1;
  TestSigningKey key{};

  // The "fix1" text of the payload, signed as it stands.
  std::string sign(const nlohmann::json& payload) const {
    return key.token("fix1", "ombrel-feed-index-v1", payload.dump());
  }
};

// A ring of the signers' keys with the given statuses (none: every key active).
inline KeyRing ringOf(const std::vector<const IndexSigner*>& signers,
                      std::optional<KeyRing::Statuses> statuses = std::nullopt) {
  KeyRing ring;
  for (const IndexSigner* signer : signers) ring.keys[signer->kid] = signer->key.publicKey();
  ring.statuses = std::move(statuses);
  return ring;
}

inline std::string digestText(char fill) { return std::string(64, fill); }

inline nlohmann::json engineItem(const std::string& version = "ombrel-20260301.1") {
  return {
      {"path", "engines/" + version + ".tar.xz"},
      {"sha256", digestText('a')},
      {"size", 1000},
      {"minimumApp", 0},
      {"releasedAt", 1'767'225'600},
      {"version", version},
      {"kind", "engine"},
      {"state", "current"},
      {"title", "Spring engine"},
      {"runtimeSHA256", digestText('b')},
      {"installedBytes", 5000},
      {"minimumMacOS", "14.4"},
      {"cacheBreaking", false},
      {"features", {"dx12", "vulkan-1-3"}},
      {"rollout", {{"start", 1'767'225'600}, {"days", 7}}},
      {"source", {{"path", "source/spring-source.tar"}, {"sha256", digestText('c')}, {"size", 10}}},
      {"notes", {{"en", {"Faster shaders."}}, {"de", nlohmann::json::array()}}},
      {"deltas",
       {{{"from", "ombrel-20260201.1"},
         {"path", "engines/deltas/a-to-b.delta"},
         {"sha256", digestText('d')},
         {"size", 100},
         {"installedBytes", 5000}}}},
  };
}

inline nlohmann::json profileItem(std::int64_t revision = 2'026'030'100) {
  return {{"path", "catalog/profiles-" + std::to_string(revision) + ".json"},
          {"sha256", digestText('e')},
          {"size", 2000},
          {"minimumApp", 0},
          {"releasedAt", 1'767'225'600},
          {"schema", 1},
          {"revision", revision},
          {"state", "current"}};
}

inline nlohmann::json compatItem(std::int64_t revision = 20'260'301) {
  return {{"path", "feeds/v1/compat/compat-" + std::to_string(revision) + ".json"},
          {"sha256", digestText('f')},
          {"size", 3000},
          {"minimumApp", 0},
          {"releasedAt", 1'767'225'600},
          {"revision", revision}};
}

inline nlohmann::json indexPayload(std::int64_t kid, std::int64_t seq,
                                   nlohmann::json engines = nlohmann::json::array({engineItem()}),
                                   nlohmann::json profiles = nlohmann::json::array({profileItem()}),
                                   nlohmann::json compat = compatItem()) {
  return {{"typ", "feedindex"},       {"v", 1},
          {"kid", kid},               {"seq", seq},
          {"iat", seq},               {"channel", "release"},
          {"engines", engines},       {"profiles", profiles},
          {"shaders", nlohmann::json::array()}, {"compat", compat}};
}

// The engine version of page k of a history chain.
inline std::string chainVersion(int k) {
  std::string digits = std::to_string(k);
  return "ombrel-2" + std::string(7 - digits.size(), '0') + digits + ".1";
}

// One history page: where it lives under the feed's base address and its signed text.
struct HistoryPage {
  std::string path;
  std::string text;
};

// The link to a page, as an index or another page names it.
inline nlohmann::json pageLink(const HistoryPage& page) {
  return {{"path", page.path}, {"sha256", sha256Hex(page.text)}, {"size", page.text.size()}};
}

// A chain of `count` history pages, each linking the next one; page k (from 0) has sequence
// number firstSeq - k and, when asked for, one engine of a version of its own.
inline std::vector<HistoryPage> historyChain(const IndexSigner& signer, int count,
                                             std::int64_t firstSeq, bool withEngines) {
  std::vector<HistoryPage> pages(static_cast<std::size_t>(count));
  for (int k = count; k-- > 0;) {
    nlohmann::json engines = nlohmann::json::array();
    if (withEngines) engines.push_back(engineItem(chainVersion(k)));
    nlohmann::json payload = indexPayload(signer.kid, firstSeq - k, engines, nlohmann::json::array());
    if (k + 1 < count) payload["archives"] = nlohmann::json::array({pageLink(pages[k + 1])});
    pages[k] = {"feeds/v1/history/index-" + std::to_string(k + 1) + ".fix1", signer.sign(payload)};
  }
  return pages;
}

}  // namespace ombrel::testing
