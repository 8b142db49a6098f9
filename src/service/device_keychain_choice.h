// Which store holds the device's items, from run to run. The store that holds the device key
// stays its store in every run: a marker in the file store's folder says which, and a store
// that holds the key is kept whatever the marker says. A key is made only where every store
// that could hold it said it holds none: a marker or a store that can't be read, or a Secret
// Service that can't be reached in this run, has the run go without the items, and nothing is
// made elsewhere in their place. What can't be read (a file the file store refuses, a marker
// that names no store) is never written over. With neither marker nor key, the Secret Service
// is the store where the session bus offers one (noted before any key is made there, so that a
// run without it makes none), and the file store where the bus says there is none.
// systemDeviceKeychain() chooses so at its first call, so making it waits on nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/keychain.h"

namespace ombrel {

// Reaches the Secret Service: the store, or nullptr where the session bus offers none.
using SecretServiceSource = std::function<std::shared_ptr<DeviceKeychain>()>;

// The marker's item beside `deviceItem` in the file store: the name of the store that holds it.
KeychainItemName keychainMarkerItem(const KeychainItemName& deviceItem);

// The choice with the way to the Secret Service and the device item given. The Secret Service
// is asked only when the file store holds no key or the marker names it. One "device" event,
// "keychain.store", says which store, and why one can't be reached.
std::shared_ptr<DeviceKeychain> chooseDeviceKeychain(const SecretServiceSource& secretService,
                                                     const std::filesystem::path& fileStoreFolder,
                                                     const KeychainItemName& deviceItem);

// Writes the marker naming `store`; a keychain status.
using KeepMarker = std::function<std::int32_t(const std::string& store)>;
// As above, the marker written by `keepMarker` (the file store's own write when empty).
std::shared_ptr<DeviceKeychain> chooseDeviceKeychain(const SecretServiceSource& secretService,
                                                     const std::filesystem::path& fileStoreFolder,
                                                     const KeychainItemName& deviceItem,
                                                     const KeepMarker& keepMarker);

}  // namespace ombrel
