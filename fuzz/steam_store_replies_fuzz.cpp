// The Steam store's app-details and search answers, and the cache files made of them. The
// first byte picks the reader: 'D' details, 'S' search, 'C' a details file, 'K' a search file.
// Whatever the bytes hold, a record read is the app asked for, a DirectX version is a number
// the text held, and a record or list written to its cache file reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/steam_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrel::SteamStoreWebClient;
  if (size == 0) return 0;
  const char kind = static_cast<char>(data[0]);
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Cache files keep whole seconds: a record read back is compared at that grain.
  const auto whole = [](auto record) {
    record.fetchedAt = SteamStoreWebClient::readStamp(SteamStoreWebClient::stamp(record.fetchedAt))
                           .value_or(record.fetchedAt);
    return record;
  };
  switch (kind) {
    case 'D': {
      const auto record = SteamStoreWebClient::parseDetails(body, 620);
      if (!record) return 0;
      if (record->appID != 620) std::abort();
      if (!record->found && (record->name || record->directX || record->drmNotice)) std::abort();
      if (record->drmNotice && record->drmNotice->empty()) std::abort();
      if (record->directX && *record->directX < 0) std::abort();
      const auto kept = whole(*record);
      if (SteamStoreWebClient::decodeDetails(SteamStoreWebClient::encodeDetails(kept)) != kept)
        std::abort();
      return 0;
    }
    case 'S': {
      const auto items = SteamStoreWebClient::parseSearch(body);
      if (!items) return 0;
      const ombrel::Date at = ombrel::Date::fromUnixSeconds(1'800'000'000);
      const auto read = SteamStoreWebClient::decodeSearch(SteamStoreWebClient::encodeSearch(*items, at));
      if (!read || read->items != *items || read->fetchedAt != at) std::abort();
      return 0;
    }
    case 'C': {
      const auto record = SteamStoreWebClient::decodeDetails(body);
      if (!record) return 0;
      if (SteamStoreWebClient::decodeDetails(SteamStoreWebClient::encodeDetails(*record)) != record)
        std::abort();
      return 0;
    }
    case 'K': {
      const auto read = SteamStoreWebClient::decodeSearch(body);
      if (!read) return 0;
      const auto again =
          SteamStoreWebClient::decodeSearch(SteamStoreWebClient::encodeSearch(read->items, read->fetchedAt));
      if (!again || again->items != read->items) std::abort();
      return 0;
    }
    default:
      return 0;
  }
}
