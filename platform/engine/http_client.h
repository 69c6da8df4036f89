// Public: the HTTP client - requests on threads of their own, responses
// on the main thread.
//
// send() queues a request on the client's one network thread (requests run
// one after another); sendImmediate() starts a thread for it at once. Either
// way the response callback runs on the main thread, in the director's
// frame, through the main-thread queue; a response that arrives after the
// client was destroyed is dropped.
//
// Transfers use libcurl with TLS verification on (peer and host name). Plain
// "http://" URLs are refused unless setPlainHttpAllowed(true) (loopback tests,
// a development server): the game's traffic goes over TLS. Time-outs, in
// seconds: connecting (default 30) and the whole transfer (the read time-out,
// default 60). A response body larger than the limit (64 MiB by default)
// fails the request instead of filling memory.
//
// A request may instead stream its body to a file (setDownloadFile): then
// its own size bound replaces the client's, an idle time-out (no byte for
// N seconds) may replace the whole-transfer one, and a file already holding
// bytes is continued with a range request. A 206 answer whose range starts
// at the file's end is appended; a 200 answer (the server ignored the
// range) rewrites the file from its start; the body of any other status is
// not written to the file.
//
// A response succeeds when the transfer completed and the status is 2xx;
// otherwise the error buffer says why (curl's message, or "HTTP status N").
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/ref.h"

namespace vx {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
 public:
  enum class Type { GET, POST, PUT, DELETE };
  using Callback = std::function<void(HttpClient*, HttpResponse*)>;

  HttpRequest() = default;
  void setRequestType(Type type) { type_ = type; }
  Type getRequestType() const { return type_; }
  void setUrl(const std::string& url) { url_ = url; }
  const std::string& getUrl() const { return url_; }
  void setRequestData(const char* data, size_t size) { data_.assign(data, data + size); }
  const std::vector<char>& getRequestData() const { return data_; }
  void setHeaders(const std::vector<std::string>& headers) { headers_ = headers; }
  const std::vector<std::string>& getHeaders() const { return headers_; }
  void setTag(const std::string& tag) { tag_ = tag; }
  const std::string& getTag() const { return tag_; }
  void setResponseCallback(Callback callback) { callback_ = std::move(callback); }
  const Callback& getCallback() const { return callback_; }
  // Streams the body to `path` (continued when resume is true and the file
  // has bytes); the response's data stays empty.
  void setDownloadFile(const std::string& path, bool resume) {
    file_ = path;
    resume_ = resume;
  }
  const std::string& getDownloadFile() const { return file_; }
  bool getResume() const { return resume_; }
  // Largest body (for a download: the whole file); 0 keeps the client's.
  void setMaxBodySize(int64_t bytes) { maxBody_ = bytes; }
  int64_t getMaxBodySize() const { return maxBody_; }
  // When above 0: fail after this many seconds without a byte, with no
  // bound on the whole transfer.
  void setIdleTimeout(int seconds) { idleTimeout_ = seconds; }
  int getIdleTimeout() const { return idleTimeout_; }

 private:
  Type type_ = Type::GET;
  std::string url_;
  std::vector<char> data_;
  std::vector<std::string> headers_;
  std::string tag_;
  Callback callback_;
  std::string file_;
  bool resume_ = false;
  int64_t maxBody_ = 0;
  int idleTimeout_ = 0;
};

class HttpResponse : public Ref {
 public:
  // Takes over one reference to the request (released with the response).
  explicit HttpResponse(HttpRequest* request);
  ~HttpResponse() override;

  HttpRequest* getHttpRequest() const { return request_; }
  bool isSucceed() const { return succeed_; }
  // The HTTP status; 0 when no response arrived.
  long getResponseCode() const { return responseCode_; }
  std::vector<char>* getResponseData() { return &data_; }
  std::string getResponseDataString() const { return std::string(data_.begin(), data_.end()); }
  std::vector<char>* getResponseHeader() { return &header_; }
  const std::string& getErrorBuffer() const { return error_; }
  // Why it failed, for callers that act on the kind of failure.
  enum class Failure { NONE, REFUSED_URL, CONNECT, TIMEOUT, TOO_LARGE, HTTP_STATUS, TRUNCATED, FILE, OTHER };
  Failure getFailure() const { return failure_; }
  // For a download: the bytes the file holds after the transfer, and
  // whether this transfer continued earlier bytes.
  int64_t getFileSize() const { return fileSize_; }
  bool isResumed() const { return resumed_; }

 private:
  friend class HttpClient;
  HttpRequest* request_;
  bool succeed_ = false;
  long responseCode_ = 0;
  Failure failure_ = Failure::NONE;
  int64_t fileSize_ = 0;
  bool resumed_ = false;
  std::vector<char> data_;
  std::vector<char> header_;
  std::string error_;
};

class HttpClient {
 public:
  static HttpClient* getInstance();
  // Cancels the transfers under way, joins the threads; pending responses
  // are dropped. Main thread.
  static void destroyInstance();

  void send(HttpRequest* request);
  void sendImmediate(HttpRequest* request);

  void setTimeoutForConnect(int seconds) { connectTimeout_ = seconds; }
  int getTimeoutForConnect() const { return connectTimeout_; }
  void setTimeoutForRead(int seconds) { readTimeout_ = seconds; }
  int getTimeoutForRead() const { return readTimeout_; }
  void setPlainHttpAllowed(bool allowed) { plainHttpAllowed_ = allowed; }
  bool isPlainHttpAllowed() const { return plainHttpAllowed_; }
  void setMaxResponseSize(size_t bytes) { maxResponseSize_ = bytes; }

 private:
  HttpClient();
  ~HttpClient();
  // Runs on a worker thread; the response goes to the main thread.
  void perform(HttpRequest* request);
  void networkThread();

  std::atomic<int> connectTimeout_{30};
  std::atomic<int> readTimeout_{60};
  std::atomic<bool> plainHttpAllowed_{false};
  std::atomic<size_t> maxResponseSize_{64u << 20};
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;
  std::vector<HttpRequest*> queue_;  // retained
  std::thread network_;
  struct Immediate {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Immediate> immediate_;
  bool networkStarted_ = false;
  uint64_t generation_ = 0;
  struct Wake;
  Wake* wake_;
};

}  // namespace vx
