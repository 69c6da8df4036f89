#include "platform/assets/testing/loopback_web.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace vx {

LoopbackWeb::LoopbackWeb() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer{404, "not found", 0};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request.path);
      const auto it = answers_.find(request.path);
      if (it != answers_.end()) answer = it->second;
    }
    if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    response.status = answer.status;
    response.set_content(answer.body, "application/octet-stream");
  });
}

LoopbackWeb::~LoopbackWeb() { stop(); }

void LoopbackWeb::answer(const std::string& path, int status, const std::string& body, int delayMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = Answer{status, body, delayMs};
}

void LoopbackWeb::forget(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.erase(path);
}

bool LoopbackWeb::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket is listening once bound; the loop may start a little later,
  // and connections wait in the backlog until it does.
  return true;
}

void LoopbackWeb::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string LoopbackWeb::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackWeb::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int LoopbackWeb::count(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count(requests_.begin(), requests_.end(), path));
}

}  // namespace vx
