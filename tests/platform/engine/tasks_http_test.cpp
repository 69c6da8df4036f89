// The task pool and the HTTP client: work on other threads, completions on
// the main thread; HTTP status codes, time-outs, a refused connection and
// the plain-http guard against a loopback server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/engine/async_task_pool.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/http_client.h"
#include "tests/platform/engine/engine_fixture.h"

namespace {

using namespace vx;
using Clock = std::chrono::steady_clock;

using TasksTest = EngineTest;

// Completions are handed over by the frame loop, so nothing they write can change until runUntil
// lets frames run.
TEST_F(TasksTest, TasksCompleteOnTheMainThread) {
  const std::thread::id mainId = std::this_thread::get_id();
  std::thread::id workerId, callbackId;
  int order = 0, workDone = 0, callbackDone = 0;
  std::atomic<bool> finished{false};
  for (int i = 0; i < 3; ++i) {
    // The lambdas write to locals by reference, so the test has to wait for all three completions
    // before it returns. The loop index is copied, since it has moved on by the time a completion
    // runs.
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_OTHER, [&] { workerId = std::this_thread::get_id(); ++workDone; },
        [&, i] {
          callbackId = std::this_thread::get_id();
          EXPECT_EQ(order++, i) << "callbacks keep the order of their tasks";
          if (++callbackDone == 3) finished = true;
        });
  }
  // Checked before the first frame: the work itself may already have run on its own thread by now,
  // but a completion may not.
  EXPECT_EQ(callbackDone, 0) << "nothing runs on the main thread before a frame";
  ASSERT_TRUE(runUntil([&] { return finished.load(); }));
  EXPECT_EQ(workDone, 3);
  EXPECT_NE(workerId, mainId);
  EXPECT_EQ(callbackId, mainId);
  AsyncTaskPool::destroyInstance();
}

TEST_F(TasksTest, AsyncFileReadDeliversOnTheMainThread) {
  const std::string path = "/tmp/zelk_engine_async_read.txt";
  FileUtils::getInstance()->writeStringToFile("async bytes", path);
  // The start value differs from the file's text, so the wait ends when the callback has run.
  // Wrong bytes then fail the comparison below instead of running into the wait's limit.
  std::string got = "(none)";
  FileUtils::getInstance()->getDataFromFileAsync(path, [&](Data d) { got = d.toString(); });
  ASSERT_TRUE(runUntil([&] { return got != "(none)"; }));
  EXPECT_EQ(got, "async bytes");
  std::remove(path.c_str());
  AsyncTaskPool::destroyInstance();
}

// Finds a port by letting the kernel pick a free one, reading its number back and closing the
// socket. Returns -1 if bind or getsockname fails, so the caller has to check the result.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0, which asks bind for any free port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// Runs a real HTTP server on its own thread, with the client under test in the test's process. The
// handlers are registered before the thread starts, and the client is set up only once the server
// answers as running.
class HttpTest : public TasksTest {
 protected:
  void SetUp() override {
    TasksTest::SetUp();
    server_.Get("/getclientversion", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ret":0,"data":{"version":"1.0.0.2"}})", "application/json");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // 1500 ms lies between the 5 s read limit set below and the 1 s limit of the time-out test, so
    // the same handler is slow only for a test that lowers the limit.
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "text/plain");
    });
    // An aborted client's connection does not hold the server's stop for long.
    server_.set_read_timeout(1, 0);
    server_.set_keep_alive_timeout(1);
    // Binding here rather than on the thread makes port_ known before any test builds a URL from
    // it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that is already listening: a test that
    // ends first would leave the thread in accept() for ever.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server_.is_running());
    client = HttpClient::getInstance();
    // The loopback server speaks plain http only, so the guard has to be off for the ordinary
    // requests.
    client->setPlainHttpAllowed(true);
    client->setTimeoutForConnect(2);
    client->setTimeoutForRead(5);
  }
  void TearDown() override {
    // The client goes first, so that no transfer is still running when the server stops. stop()
    // then ends listen_after_bind, without which the join would not return.
    HttpClient::destroyInstance();
    server_.stop();
    // TearDown also runs when an ASSERT in SetUp failed, possibly before the thread was started.
    if (thread_.joinable()) thread_.join();
    TasksTest::TearDown();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  struct Result {
    bool done = false;
    bool succeed = false;
    long code = 0;
    std::string body, error;
    std::thread::id thread;
  };
  // Sends and waits (bounded) for the response.
  Result fetch(const std::string& address, bool immediate, HttpRequest::Type type = HttpRequest::Type::GET,
               const std::string& body = "") {
    // Shared with the callback: if the wait below gives up, a late response still writes to live
    // memory and not to a dead stack frame.
    auto result = std::make_shared<Result>();
    auto* request = new HttpRequest();
    request->setUrl(address);
    request->setRequestType(type);
    if (!body.empty()) request->setRequestData(body.data(), body.size());
    request->setResponseCallback([result](HttpClient*, HttpResponse* response) {
      result->done = true;
      result->succeed = response->isSucceed();
      result->code = response->getResponseCode();
      result->body = response->getResponseDataString();
      result->error = response->getErrorBuffer();
      result->thread = std::this_thread::get_id();
    });
    if (immediate) {
      client->sendImmediate(request);
    } else {
      client->send(request);
    }
    // Drops only the reference that came with new. The response is still to come, so the client
    // has to hold its own until then.
    request->release();
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed
    // wait the result keeps its defaults: not done, code 0.
    EXPECT_TRUE(runUntil([&] { return result->done; })) << address;
    return *result;
  }

  // Points at the singleton, so it has to be fetched again after destroyInstance.
  HttpClient* client = nullptr;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(HttpTest, StatusCodesAndBodies) {
  Result ok = fetch(url("/getclientversion"), true);
  EXPECT_TRUE(ok.succeed);
  EXPECT_EQ(ok.code, 200);
  EXPECT_EQ(ok.body, R"({"ret":0,"data":{"version":"1.0.0.2"}})");
  EXPECT_EQ(ok.thread, std::this_thread::get_id()) << "responses arrive on the main thread";

  Result missing = fetch(url("/missing"), false);
  // A 404 is a complete answer, so its code is kept, yet it counts as a failure with a text made
  // from the status.
  EXPECT_FALSE(missing.succeed);
  EXPECT_EQ(missing.code, 404);
  EXPECT_EQ(missing.error, "HTTP status 404");

  Result echo = fetch(url("/echo"), false, HttpRequest::Type::POST, "payload");
  EXPECT_TRUE(echo.succeed);
  EXPECT_EQ(echo.body, "payload");
}

TEST_F(HttpTest, ReadTimeOutFailsTheRequest) {
  client->setTimeoutForRead(1);
  const auto start = Clock::now();
  Result slow = fetch(url("/slow"), true);
  EXPECT_FALSE(slow.succeed);
  // No status line arrived within the limit, so there is no code to report.
  EXPECT_EQ(slow.code, 0);
  EXPECT_NE(slow.error.find("timed out"), std::string::npos) << slow.error;
  // 1400 ms lies between the 1000 ms limit and the handler's 1500 ms, so a client that waited for
  // the answer fails here.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1400)) << "the time-out, not the server, ended it";
}

TEST_F(HttpTest, RefusedConnectionAndGuards) {
  // A port that was just bound and closed again: nothing listens there.
  const int closed = closedPort();
  ASSERT_GT(closed, 0);
  const auto start = Clock::now();
  Result refused = fetch("http://127.0.0.1:" + std::to_string(closed) + "/", true);
  EXPECT_FALSE(refused.succeed);
  EXPECT_EQ(refused.code, 0);
  EXPECT_FALSE(refused.error.empty());
  // The connect limit is 2 s, so an end within 1 s cannot come from that time-out.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "refused at once, not timed out: " << refused.error;

  client->setPlainHttpAllowed(false);
  Result plain = fetch(url("/getclientversion"), true);
  EXPECT_FALSE(plain.succeed);
  EXPECT_EQ(plain.error, "plain http is not allowed");
  Result other = fetch("file:///etc/passwd", true);
  EXPECT_FALSE(other.succeed);
  EXPECT_EQ(other.body, "");

  // Allowed again, or the guard would refuse the request before its size could matter.
  client->setPlainHttpAllowed(true);
  // The body of /getclientversion is 38 bytes long, well over the 8 allowed.
  client->setMaxResponseSize(8);
  Result large = fetch(url("/getclientversion"), true);
  EXPECT_FALSE(large.succeed);
  EXPECT_EQ(large.error, "response too large");
}

TEST_F(HttpTest, ResponsesAfterTheClientIsGoneAreDropped) {
  bool called = false;
  auto* request = new HttpRequest();
  request->setUrl(url("/getclientversion"));
  request->setResponseCallback([&](HttpClient*, HttpResponse*) { called = true; });
  client->sendImmediate(request);
  request->release();
  HttpClient::destroyInstance();  // joins the transfer; its response is queued
  client = HttpClient::getInstance();
  // One frame gives the queued response its chance to be delivered; the flag has to stay false
  // even so.
  director->mainLoop(0.0f);
  EXPECT_FALSE(called);
}

}  // namespace
