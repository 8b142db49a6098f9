// What the trusted keys remember of the adopted key epoch, and where they keep it. The
// record holds only signed, public tokens; what matters is that an older one can't be put
// back in place of a newer one, so it lives in two copies and the higher valid one wins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/keychain.h"

namespace ombrel {

struct EpochRecord {
  // The epoch token as adopted, without white space at its ends.
  std::string text;
  // The epoch number from its claims.
  std::int64_t n = 0;
  // Keys that adopted epochs added, accumulated: family raw value to key id as decimal
  // text to standard Base64 of the key. Rings are never built from it, only from tokens.
  std::map<std::string, std::map<std::string, std::string>> added;
  // Earlier epoch token texts (adopted before, and the built-in one), no repeats, in no
  // meaningful order. A stored record without it has an empty history.
  std::optional<std::vector<std::string>> history;
  // Key ids any adopted epoch marked compromised, accumulated: family raw value to ids. The
  // history alone is no proof of them, since a copy can be stripped of it; the copies are
  // unioned when restored. A stored record without it has none.
  std::map<std::string, std::set<std::int64_t>> compromised;

  // {"text", "n", "added", "history", "compromised"}.
  nlohmann::json toJSON() const;
  // The record of a JSON object of that form, or nullopt when a member is missing or of
  // the wrong kind.
  static std::optional<EpochRecord> fromJSON(const nlohmann::json& document);

  bool operator==(const EpochRecord&) const = default;
};

// What the floor keeps beside its number, apart from the copies, so copies put back below it
// still leave the feed floor and every revocation in place.
struct EpochFloorState {
  // The epoch number this was kept for, and that epoch's feed floor.
  std::int64_t n = 0;
  std::int64_t feedFloor = 0;
  // Key ids any adopted epoch marked compromised: family raw value to ids.
  std::map<std::string, std::set<std::int64_t>> compromised;

  bool operator==(const EpochFloorState&) const = default;
};

class EpochRecordStore {
 public:
  virtual ~EpochRecordStore() = default;
  // Every stored copy that reads and decodes, in copy order; empty when there is none.
  virtual std::vector<EpochRecord> loadEpochRecords() = 0;
  // Writes the record to every copy. A copy that can't be written is logged as an error,
  // not thrown: the adoption holds in memory either way.
  virtual void saveEpochRecord(const EpochRecord& record) = 0;
  // The highest epoch number ever adopted here, kept apart from the copies, so putting both
  // copies back to an older signed epoch can't lower it. 0 when none is kept.
  virtual std::int64_t epochFloor() { return 0; }
  // The state kept with the floor; empty when none is kept.
  virtual EpochFloorState floorState() { return {}; }
  // Keeps the state of an adopted epoch: the feed floor of the highest number, and the
  // compromised ids of every one. A failure is logged, not thrown.
  virtual void keepFloorState(const EpochFloorState& /*state*/) {}
};

// Two JSON files, each written whole and owner-only: one in the data root, the mirror in
// the user's state folder, apart from the data root so that losing or rolling back one
// folder does not lose the newer epoch.
class FileEpochRecordStore final : public EpochRecordStore {
 public:
  static constexpr std::string_view fileName = "key-epoch.json";
  // Larger than any record of many epochs needs.
  static constexpr std::uint64_t maxFileBytes = 4 * 1024 * 1024;

  // <data root>/key-epoch.json and <state home>/<Brand::folderName>/key-epoch.json, where
  // the state home is $XDG_STATE_HOME when absolute, otherwise ~/.local/state.
  FileEpochRecordStore();
  // With a keychain, the floor of the adopted epoch number is kept in its item
  // (floorItem()); saving a record raises it, never lowers it.
  FileEpochRecordStore(std::filesystem::path primary, std::filesystem::path mirror,
                       AtomicWrite::Options writeOptions = {},
                       std::shared_ptr<DeviceKeychain> floorKeychain = nullptr);

  static KeychainItemName floorItem();
  // The floor's state, as JSON {"n", "feedFloor", "compromised"}.
  static KeychainItemName floorStateItem();
  // The default copies, with the floor in the device keychain.
  static std::shared_ptr<FileEpochRecordStore> live();

  std::vector<EpochRecord> loadEpochRecords() override;
  void saveEpochRecord(const EpochRecord& record) override;
  std::int64_t epochFloor() override;
  EpochFloorState floorState() override;
  void keepFloorState(const EpochFloorState& state) override;

  const std::filesystem::path& primary() const { return primary_; }
  const std::filesystem::path& mirror() const { return mirror_; }

 private:
  std::filesystem::path primary_;
  std::filesystem::path mirror_;
  AtomicWrite::Options writeOptions_;
  std::shared_ptr<DeviceKeychain> floorKeychain_;
};

}  // namespace ombrel
