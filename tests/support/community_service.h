// The maker's web service as the community's tests meet it: a loopback HTTPS server whose
// community endpoints answer from a script per path (any status, a slow answer, an answer
// cut short mid-body), keep every request's body, and a service client and link over it
// with a test device key. Shared by every community test.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/main_queue.h"
#include "community/community_link.h"
#include "service/device_key.h"
#include "service/service_client.h"
#include "support/https_server.h"
#include "support/test_support.h"

namespace ombrel::testing {

class LoopbackCommunityService {
 public:
  struct Answer {
    int status = 200;
    std::string body = "{}";
    // Held back this long before it is sent.
    std::chrono::milliseconds delay{0};
    // The connection ends halfway through the body.
    bool cut = false;
  };
  struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::string proof;
    // The body as JSON; null when it is none.
    nlohmann::json json() const;
  };

  LoopbackCommunityService();
  ~LoopbackCommunityService();

  // Answers queued for a path ("/v1/report"); when they run out, `always` of the path, else
  // 404. Paths with a variable tail are given by their prefix ending in "/".
  void answer(const std::string& path, Answer answer);
  void always(const std::string& path, Answer answer);

  std::vector<Request> requests(const std::string& path = {}) const;
  int count(const std::string& path) const { return static_cast<int>(requests(path).size()); }

  std::shared_ptr<ServiceClient> client() const { return client_; }
  // A link whose key has been read (or none, for a device without a key).
  std::shared_ptr<CommunityLink> link(bool withKey = true) const;
  const DeviceKey& key() const { return key_.key; }

 private:
  void handle(const httplib::Request& request, httplib::Response& response);

  ScopedEnv offline_;
  LoopbackHttpsServer server_;
  DeviceKeyMaker::Made key_;
  std::shared_ptr<ServiceClient> client_;
  // Guards queued_, always_ and requests_.
  mutable std::mutex lock_;
  std::map<std::string, std::deque<Answer>> queued_;
  std::map<std::string, Answer> always_;
  std::vector<Request> requests_;
};

// Drains the queue until `done` holds or the time is up; false when it never held.
bool drainUntil(ManualMainQueue& main, const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace ombrel::testing
