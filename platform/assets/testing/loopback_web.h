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
//
// A hostile or unlucky CDN: an answer may be served in chunks with a pause
// before each (a slow, steady link), be cut after some bytes with the whole
// length announced (a dropped connection), and honour "Range: bytes=N-"
// with 206 or ignore it (200, the whole body). Range headers asked for are
// recorded.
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

  struct Serving {
    size_t chunkBytes = 0;  // above 0: the body goes in chunks of this size...
    int chunkDelayMs = 0;   // ...each after this pause
    int64_t cutAfter = -1;  // 0 or more: the connection drops at this offset
    bool ranges = true;     // false: a Range header is ignored
  };
  void answer(const std::string& path, int status, const std::string& body, int delayMs = 0);
  void answer(const std::string& path, int status, const std::string& body, int delayMs, const Serving& serving);
  // The Range headers asked for on a path, in order ("" for none).
  std::vector<std::string> ranges(const std::string& path) const;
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
    Serving serving;
  };
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::vector<std::pair<std::string, std::string>> rangeHeaders_;
};

}  // namespace vx
