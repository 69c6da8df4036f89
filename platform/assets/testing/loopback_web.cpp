#include "platform/assets/testing/loopback_web.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace vx {

LoopbackWeb::LoopbackWeb() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer{404, "not found", 0, {}};
    {
      // The lock covers only the lookup and the records, so a delayed answer does not hold up
      // other requests or a caller that changes answers meanwhile.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request.path);
      rangeHeaders_.emplace_back(request.path, request.get_header_value("Range"));
      const auto it = answers_.find(request.path);
      if (it != answers_.end()) answer = it->second;
    }
    if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    const Serving serving = answer.serving;
    const bool plain = serving.chunkBytes == 0 && serving.cutAfter < 0;
    const bool ranged = !request.ranges.empty() && answer.status == 200;
    if (ranged && !serving.ranges) {
      // Ignored: without a length the library applies no range either.
      response.status = 200;
      // The provider runs after this handler has returned, so it shares ownership of the body
      // instead of pointing into the local answer.
      auto body = std::make_shared<std::string>(answer.body);
      response.set_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
        if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
        sink.done();
        return true;
      });
      return;
    }
    // The library cuts a range out of what is set here, as 206 with its
    // Content-Range.
    response.status = ranged ? 206 : answer.status;
    if (plain) {
      response.set_content(answer.body, "application/octet-stream");
      return;
    }
    auto body = std::make_shared<std::string>(answer.body);
    response.set_content_provider(
        body->size(), "application/octet-stream",
        [body, serving](size_t offset, size_t length, httplib::DataSink& sink) {
          // Offsets count from the start of the whole body, for a range too. With a 10-byte body
          // and chunkBytes 4 the pieces start at 0, 4 and 8, the last holding 2 bytes; with
          // chunkBytes 0 everything goes as one piece.
          const size_t end = std::min(body->size(), offset + length);
          const size_t chunk = serving.chunkBytes > 0 ? serving.chunkBytes : end - offset;
          for (size_t at = offset; at < end; at += chunk) {
            if (serving.chunkDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(serving.chunkDelayMs));
            size_t n = std::min(chunk, end - at);
            // With cutAfter 6 and chunks of 4, the piece at 4 would reach 8, so keep is 2 and two
            // more bytes go out before the drop. A range that starts at or past the cut sends
            // nothing.
            if (serving.cutAfter >= 0 && at + n > static_cast<size_t>(serving.cutAfter)) {
              const size_t keep = static_cast<size_t>(serving.cutAfter) > at ? static_cast<size_t>(serving.cutAfter) - at : 0;
              if (keep > 0) sink.write(body->data() + at, keep);
              return false;  // the connection drops
            }
            if (!sink.write(body->data() + at, n)) return false;
          }
          return true;
        });
  });
}

// Destroying a std::thread that is still joinable terminates the process, so the loop is joined
// first.
LoopbackWeb::~LoopbackWeb() { stop(); }

void LoopbackWeb::answer(const std::string& path, int status, const std::string& body, int delayMs) {
  answer(path, status, body, delayMs, Serving{});
}

void LoopbackWeb::answer(const std::string& path, int status, const std::string& body, int delayMs,
                         const Serving& serving) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = Answer{status, body, delayMs, serving};
}

std::vector<std::string> LoopbackWeb::ranges(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [p, range] : rangeHeaders_)
    if (p == path) out.push_back(range);
  return out;
}

void LoopbackWeb::forget(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.erase(path);
}

bool LoopbackWeb::start() {
  // Binding happens before the thread starts, so port_ is known to url() as soon as start()
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket is listening once bound; the loop may start a little later,
  // and connections wait in the backlog until it does.
  return true;
}

void LoopbackWeb::stop() {
  // A thread that was never started or is already joined is not joinable, which makes repeated
  // calls harmless.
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
