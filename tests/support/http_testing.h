// The one way to make the HTTP client trust a certificate authority of a test's own and pin
// host names to the loopback address. It exists only in the tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/http_client.h"

namespace ombrel {

struct HttpClientTesting {
  static void trust(HttpClient& client, std::filesystem::path authorityFile,
                    std::vector<std::string> resolve = {}) {
    client.testTrust_ = HttpClient::TestTrust{std::move(authorityFile), std::move(resolve)};
  }
};

}  // namespace ombrel
