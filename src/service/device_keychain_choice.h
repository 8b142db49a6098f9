// Which store holds the device's items, from run to run. The store that holds the device key
// stays its store in every run: a marker in the file store's folder says which. Without one, a
// device item in the file store keeps the file store; otherwise the Secret Service where the
// session bus offers one, and the file store where the bus says there is none. A Secret Service
// that can't be reached in this run is never taken for an absent one: the run goes without its
// items, and nothing is made elsewhere in their place. systemDeviceKeychain() chooses so at its
// first call, so making it waits on nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/keychain.h"

namespace ombrel {

// Reaches the Secret Service: the store, or nullptr where the session bus offers none.
using SecretServiceSource = std::function<std::shared_ptr<DeviceKeychain>()>;

// The marker's item beside `deviceItem` in the file store: the name of the store that holds it.
KeychainItemName keychainMarkerItem(const KeychainItemName& deviceItem);

// The choice with the way to the Secret Service and the device item given. The Secret Service
// is asked only when the marker doesn't name the file store. One "device" event,
// "keychain.store", says which store, and why one can't be reached.
std::shared_ptr<DeviceKeychain> chooseDeviceKeychain(const SecretServiceSource& secretService,
                                                     const std::filesystem::path& fileStoreFolder,
                                                     const KeychainItemName& deviceItem);

}  // namespace ombrel
