// Public: a gate host and CDN stand-in on 127.0.0.1 for tests and the
// headless shell - per-path answers with a status, a body and a delay, and a
// record of the paths asked for.
//
//   LoopbackWeb web;
//   web.answer("/gate/getclientversion", 200, R"({"ret":0,"data":{"version":"1.0.0.2"}})");
//   web.answer("/cdn/a/res/main.lua", 200, bytes, /*delayMs=*/0);
//   web.start();                         // a free port on 127.0.0.1
//   web.url("/cdn/a/")                   // "http://127.0.0.1:<port>/cdn/a/"
//
// A path without an answer gets 404. Answers may change while it runs.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace vx {

class LoopbackWeb {
 public:
  LoopbackWeb();
  ~LoopbackWeb();
  LoopbackWeb(const LoopbackWeb&) = delete;
  LoopbackWeb& operator=(const LoopbackWeb&) = delete;

  void answer(const std::string& path, int status, const std::string& body, int delayMs = 0);
  void forget(const std::string& path);
  bool start();
  void stop();
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  // The paths asked for, in order.
  std::vector<std::string> requests() const;
  int count(const std::string& path) const;

 private:
  struct Answer {
    int status;
    std::string body;
    int delayMs;
  };
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
};

}  // namespace vx
