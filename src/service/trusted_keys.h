// The process's store of trusted signing keys. It starts from key rings built into the
// program and grows through key epochs: tokens signed by a recovery key that add keys to a
// family, give each key id its status and set the feed floor. Only a higher epoch number is
// ever adopted, the adopted epoch survives restarts through its record store, and a key an
// epoch once marked compromised stays compromised in every later epoch.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "service/claims.h"
#include "service/epoch_record.h"
#include "service/key_ring.h"
#include "service/key_ring_text.h"

namespace ombrel {

class TrustedKeys {
 public:
  // Fetches the key-epoch document at an address: its body as text, or nullopt when it
  // could not be had. The service client's fetchText is what the app sets in.
  using EpochFetch = std::function<std::optional<std::string>(const std::string& address)>;

  // The built-in key material, fixed when the store is made.
  struct Keys {
    KeyRingKeys server;
    KeyRingKeys recovery;
    // The built-in epoch token; empty when there is none.
    std::string epoch;
    // The id range of every ring the store hands out.
    KidRange kids = KeyRing::kidRange;
    // The feed's built-in release keys, read afresh for every release ring, and their
    // statuses where no adopted epoch sets them.
    std::function<KeyRingKeys()> release;
    KeyRing::Statuses releaseStatuses;
    // Where refreshEpoch() fetches the current epoch; empty when the build has no host.
    std::string epochAddress;

    // The build's: the server, recovery and release key-ring texts, the built-in epoch and
    // "/keys/epoch" on the download host.
    static Keys builtIn();
  };

  struct Adoption {
    std::int64_t n = 0;
    // Server key ids the new epoch marks compromised that were not compromised before.
    std::set<std::int64_t> newlyCompromised;

    bool operator==(const Adoption&) const = default;
  };

  // Restores the adopted epoch from the record store before it returns.
  TrustedKeys(Keys keys, std::shared_ptr<EpochRecordStore> store, EpochFetch fetch = nullptr);
  TrustedKeys(const TrustedKeys&) = delete;
  TrustedKeys& operator=(const TrustedKeys&) = delete;

  // The ring trusted now for the family. Every call checks every candidate epoch again;
  // callers that need it often keep it for a memo generation.
  KeyRing ring(KeyFamily family) const;

  // Adopts an epoch token that checks with the recovery ring and is numbered higher than
  // the adopted one; nothing for any other. Saves the record, moves the runtime memo on and
  // logs "keys" "epoch.adopted".
  std::optional<Adoption> adopt(std::string_view text);
  // adopt() of the built-in epoch, when there is one.
  void adoptBuiltInEpoch();

  // 0 while nothing is adopted. With the stored copies put back below the epoch floor, the
  // floor and the feed floor it kept, until an epoch at or above it is adopted.
  std::int64_t adoptedEpochNumber() const;
  std::int64_t feedFloor() const;
  // Whether the copies were found below the floor and no epoch at or above it has been
  // adopted since: the server and release rings then hold no key.
  bool awaitingFloorEpoch() const;

  // True at most once an hour (and again at once when the clock went back): whether a
  // feed index naming an unknown key id may fetch the epoch.
  bool mayFetchForUnknownKid(std::chrono::system_clock::time_point now);
  // Fetches the current epoch and adopts it when it is newer. A failed fetch or a refused
  // token changes nothing.
  void refreshEpoch();

 private:
  struct Adopted {
    EpochRecord record;
    EpochClaims claims;
  };
  struct Counted {
    std::int64_t n = 0;
    EpochClaims claims;
  };
  // Copies found only below the floor: what is left of them and what the floor kept.
  struct BelowFloor {
    std::int64_t floor = 0;
    std::int64_t feedFloor = 0;
    // The highest copy that checks, its record's compromised ids joined with every other's.
    std::optional<Adopted> lower;
    std::map<std::string, std::set<std::int64_t>> compromised;
  };

  KeyRing recoveryRing() const;
  std::optional<EpochClaims> check(std::string_view text) const;
  // The candidates of an adopted state that check and are numbered at most its number, in
  // ascending number order (candidate order among equals).
  std::vector<Counted> counted(const std::optional<Adopted>& adopted) const;
  void restore();

  const Keys keys_;
  const std::shared_ptr<EpochRecordStore> store_;
  const EpochFetch fetch_;

  // Guards adopted_ and belowFloor_. Never held while a token is checked or a record saved.
  mutable std::mutex lock_;
  std::optional<Adopted> adopted_;
  std::optional<BelowFloor> belowFloor_;

  // Serialises adoptions, the save of their record included; taken before lock_, never
  // while lock_ is held.
  std::mutex adoptLock_;

  // Guards unknownKidFetch_; never held together with lock_.
  std::mutex fetchLock_;
  std::optional<std::chrono::system_clock::time_point> unknownKidFetch_;
};

}  // namespace ombrel
