// A service transport that answers from a script, in order, and keeps every request.
#pragma once

#include <deque>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "service/service_transport.h"

namespace ombrel::testing {

// A scripted status below 0 is a transport failure.
class ScriptedTransport final : public ServiceTransport {
 public:
  // The request is kept before either throw, so a test can count and read requests that failed as
  // well. A negative answer is taken off the script too, so the next call gets the one after it.
  ServiceResponse send(const ServiceRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) throw std::runtime_error("no answer scripted");
    ServiceResponse response = answers.front();
    answers.pop_front();
    if (response.status < 0) throw std::runtime_error("transport failure");
    return response;
  }
  void answer(std::int64_t status, std::string_view body) {
    answers.push_back({status, {}, std::vector<std::uint8_t>(body.begin(), body.end())});
  }
  // Gives the first header whose name matches exactly, case included. An absent header reads as an
  // empty string, the same as one sent empty; an index past the last request throws.
  std::string header(std::size_t index, std::string_view name) const {
    for (const auto& [key, value] : requests.at(index).headers) {
      if (key == name) return value;
    }
    return {};
  }
  nlohmann::json body(std::size_t index) const {
    return nlohmann::json::parse(
        std::string(requests.at(index).body.begin(), requests.at(index).body.end()));
  }

  std::deque<ServiceResponse> answers;
  std::vector<ServiceRequest> requests;
};

}  // namespace ombrel::testing
