/*
 * Runs a scripted HTTPS server inside the test process and hands out a client and links that talk
 * to it. Tests fill the script from their own thread while the server calls handle() on its
 * threads, so both sides take lock_ around the script and the request log. handle() logs a request
 * before it picks the answer, so a request that ends in 404 or a cut body still shows up in
 * requests().
 */
#include "support/community_service.h"

#include <thread>

namespace ombrel::testing {

nlohmann::json LoopbackCommunityService::Request::json() const {
  // An empty body gives JSON null. Text that doesn't parse gives a discarded value instead of an
  // exception, since exceptions are turned off in the call.
  if (body.empty()) return nullptr;
  return nlohmann::json::parse(body, nullptr, false);
}

LoopbackCommunityService::LoopbackCommunityService()
    : offline_("OMBREL_OFFLINE", std::nullopt), key_(DeviceKeyMaker::system().make()) {
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  };
  // The pattern takes any path, so the choice of answer is left to handle() and an unscripted path
  // is logged too.
  server_.server().Get(".*", handler);
  server_.server().Post(".*", handler);
  server_.server().Put(".*", handler);
  client_ = std::make_shared<ServiceClient>(
      server_.url(""), std::make_shared<URLSessionTransport>(server_.client({"127.0.0.1"})),
      "Ombrel/1.0 (7)", [] { return std::int64_t{0}; }, [](const std::string&) {},
      [] { return std::chrono::system_clock::now(); }, &ServiceClient::randomNonce);
}

LoopbackCommunityService::~LoopbackCommunityService() = default;

void LoopbackCommunityService::answer(const std::string& path, Answer answer) {
  std::scoped_lock lock(lock_);
  queued_[path].push_back(std::move(answer));
}

void LoopbackCommunityService::always(const std::string& path, Answer answer) {
  std::scoped_lock lock(lock_);
  always_[path] = std::move(answer);
}

std::vector<LoopbackCommunityService::Request> LoopbackCommunityService::requests(
    const std::string& path) const {
  std::scoped_lock lock(lock_);
  std::vector<Request> found;
  for (const Request& request : requests_)
    if (path.empty() || request.path == path ||
        (path.ends_with('/') && request.path.starts_with(path)))
      found.push_back(request);
  return found;
}

std::shared_ptr<CommunityLink> LoopbackCommunityService::link(bool withKey) const {
  std::optional<DeviceKey> key;
  if (withKey) key = key_.key;
  // The link holds its own reference to the client and its own copy of the key, not a pointer back
  // to this object.
  auto link = std::make_shared<CommunityLink>([client = client_] { return client; },
                                              [key] { return key; });
  link->readKey();
  return link;
}

void LoopbackCommunityService::handle(const httplib::Request& request,
                                      httplib::Response& response) {
  std::optional<Answer> answer;
  {
    std::scoped_lock lock(lock_);
    requests_.push_back({request.method, request.path, request.body,
                         request.get_header_value("X-Ombrel-Proof")});
    std::string key = request.path;
    // An exact path wins over a prefix. With "/v1/items/" scripted, a request for "/v1/items/7" is
    // looked up as "/v1/items/".
    if (!queued_.contains(key) && !always_.contains(key)) {
      for (const auto& [prefix, list] : queued_)
        if (prefix.ends_with('/') && key.starts_with(prefix)) key = prefix;
      for (const auto& [prefix, entry] : always_)
        if (prefix.ends_with('/') && key.starts_with(prefix)) key = prefix;
    }
    if (auto queued = queued_.find(key); queued != queued_.end() && !queued->second.empty()) {
      answer = std::move(queued->second.front());
      queued->second.pop_front();
    } else if (auto fixed = always_.find(key); fixed != always_.end()) {
      answer = fixed->second;
    }
  }
  if (!answer) {
    response.status = 404;
    response.set_content("{\"error\":\"not_found\"}", "application/json");
    return;
  }
  // The lock is released by now, so a slow answer doesn't hold up other requests or the test's own
  // calls.
  if (answer->delay.count() > 0) std::this_thread::sleep_for(answer->delay);
  response.status = answer->status;
  if (!answer->cut) {
    response.set_content(answer->body, "application/json");
    return;
  }
  const std::string body = answer->body;
  // The declared length is larger than what is sent, so the client sees a broken transfer and not
  // a short but complete body. For "{}" the header promises 20 bytes and one is written; the next
  // call, at offset 1, returns false and ends the connection.
  response.set_content_provider(
      body.size() * 2 + 16, "application/json",
      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write(body.data(), body.size() / 2);
        return true;
      });
}

bool drainUntil(ManualMainQueue& main, const std::function<bool()>& done,
                std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Drained before the check and before the clock is read, so even a limit of zero gives queued
    // work one chance to run.
    main.drain();
    if (done()) return true;
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) return false;
    main.waitForWork(std::chrono::duration_cast<std::chrono::milliseconds>(left));
  }
}

}  // namespace ombrel::testing
