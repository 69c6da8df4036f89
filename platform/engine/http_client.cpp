/*
 * Runs HTTP requests through libcurl on worker threads and brings each response back to the main
 * thread. send() queues for one network thread that takes requests in order, while sendImmediate()
 * starts a thread per request; both lead to perform(), which blocks until the transfer ends and
 * then posts the callback to MainThreadQueue. During a transfer libcurl calls onHeader, onBody and
 * onProgress, which share one Transfer on perform()'s stack. A member mutex covers the queue and
 * the immediate threads, while the instance pointer and generation have a global one.
 */
#include "platform/engine/http_client.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>

#include <curl/curl.h>

#include "platform/engine/log.h"
#include "platform/engine/main_thread_queue.h"

namespace vx {
namespace {

std::mutex g_instanceMutex;
HttpClient* g_client = nullptr;
// Which client is alive: a later client at the same address is another one.
uint64_t g_generation = 0;

// The header buffer is not cleared between answers, so this 1 MiB covers a whole redirect chain.
constexpr size_t kMaxHeaderBytes = 1u << 20;

// The body of an error status kept in memory for a download: a few lines of
// explanation at most.
constexpr size_t kMaxErrorBodyBytes = 64u << 10;

struct Transfer {
  HttpResponse* response;
  size_t limit;
  bool tooLarge = false;
  const std::atomic<bool>* stopping;
  // A download: the file, its bytes before the transfer, and its state.
  CURL* curl = nullptr;
  const std::string* path = nullptr;
  int64_t existing = 0;
  int64_t written = 0;
  int64_t rangeStart = -1;  // from Content-Range
  FILE* file = nullptr;
  bool decided = false;  // the status of the answer was seen
  bool toFile = false;
  bool fileError = false;
};

int64_t fileSizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

// The first body bytes of a download: where they go depends on the status.
bool openDownload(Transfer* t) {
  t->decided = true;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // Append only where the answer begins exactly at the end of the file. With 500 bytes on disk,
  // "bytes 500-999/1000" is appended; "bytes 0-999/1000" would store the first 500 bytes twice and
  // is refused below.
  if (status == 206 && t->existing > 0 && t->rangeStart == t->existing) {
    t->file = std::fopen(t->path->c_str(), "ab");
    t->written = t->existing;
  } else if (status >= 200 && status <= 299 && status != 206) {
    // Truncates whatever was there, so a server that ignores the range yields a complete file and
    // not a mixture.
    t->file = std::fopen(t->path->c_str(), "wb");
    t->written = 0;
  } else if (status == 206) {
    return false;  // a range we did not ask for
  } else {
    return true;  // an error status: the body stays in memory, bounded
  }
  t->toFile = true;
  if (t->file == nullptr) t->fileError = true;
  return t->file != nullptr;
}

// libcurl aborts with CURLE_WRITE_ERROR when the returned count differs from the bytes offered, so
// returning 0 stops the transfer; tooLarge and fileError keep the real cause for perform().
size_t onBody(char* ptr, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (t->path != nullptr) {
    if (!t->decided && !openDownload(t)) return 0;
    if (t->toFile) {
      // Tested before writing, so the file stays within the limit: at 900 of 1000 bytes, a piece
      // of 200 is refused whole and 900 remain.
      if (t->written + static_cast<int64_t>(bytes) > static_cast<int64_t>(t->limit)) {
        t->tooLarge = true;
        return 0;
      }
      if (std::fwrite(ptr, 1, bytes, t->file) != bytes) {
        t->fileError = true;
        return 0;
      }
      t->written += static_cast<int64_t>(bytes);
      return bytes;
    }
    // Bytes over the cap are dropped yet reported as taken, so the transfer finishes and perform()
    // can report the HTTP status. A partial file on disk is left untouched for a later resume.
    std::vector<char>* data = t->response->getResponseData();
    if (data->size() < kMaxErrorBodyBytes)
      data->insert(data->end(), ptr, ptr + std::min(bytes, kMaxErrorBodyBytes - data->size()));
    return bytes;
  }
  std::vector<char>* data = t->response->getResponseData();
  if (data->size() + bytes > t->limit) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  data->insert(data->end(), ptr, ptr + bytes);
  return bytes;
}

size_t onHeader(char* ptr, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  std::vector<char>* header = t->response->getResponseHeader();
  if (header->size() + bytes > kMaxHeaderBytes) {
    t->tooLarge = true;
    return 0;
  }
  header->insert(header->end(), ptr, ptr + bytes);
  // A new answer (after a redirect) starts its own headers.
  if (bytes >= 5 && std::strncmp(ptr, "HTTP/", 5) == 0) t->rangeStart = -1;
  long long start = 0;
  if (bytes > 14 && strncasecmp(ptr, "content-range:", 14) == 0 &&
      std::sscanf(ptr + 14, " bytes %lld-", &start) == 1)
    t->rangeStart = start;
  return bytes;
}

// A non-zero return makes libcurl abort. It polls this even while no data arrives, which lets the
// destructor end a stalled transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

}  // namespace

struct HttpClient::Wake {
  std::condition_variable cv;
};

// Adopts a reference already taken, hence no retain() to pair with the destructor's release().
HttpResponse::HttpResponse(HttpRequest* request) : request_(request) {}

HttpResponse::~HttpResponse() {
  if (request_ != nullptr) request_->release();
}

HttpClient* HttpClient::getInstance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_client == nullptr) {
    g_client = new HttpClient();
    g_client->generation_ = ++g_generation;
  }
  return g_client;
}

void HttpClient::destroyInstance() {
  HttpClient* client;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    client = g_client;
    // Cleared before the delete, so posted responses find their client gone. The delete itself
    // stays outside the lock, because joining the threads can take a while.
    g_client = nullptr;
  }
  delete client;
}

HttpClient::HttpClient() : wake_(new Wake()) {
  // Global setup must precede the first transfer and belongs to the process, so a client created
  // later does not repeat it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClient::~HttpClient() {
  // Set before the joins: onProgress polls it, and without it a join could last as long as the
  // transfer's time-out.
  stopping_ = true;
  wake_->cv.notify_all();
  if (network_.joinable()) network_.join();
  std::vector<Immediate> immediate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    immediate.swap(immediate_);
  }
  for (Immediate& t : immediate) t.thread.join();
  // Requests still waiting get no callback; only the reference from send() is given back.
  for (HttpRequest* r : queue_) r->release();
  delete wake_;
}

void HttpClient::send(HttpRequest* request) {
  if (request == nullptr) return;
  request->retain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(request);
    if (!networkStarted_) {
      networkStarted_ = true;
      network_ = std::thread(&HttpClient::networkThread, this);
    }
  }
  wake_->cv.notify_one();
}

void HttpClient::sendImmediate(HttpRequest* request) {
  if (request == nullptr) return;
  request->retain();
  std::lock_guard<std::mutex> lock(mutex_);
  // Threads that have finished are joined here, so they do not pile up.
  for (size_t i = 0; i < immediate_.size();) {
    if (immediate_[i].done->load()) {
      immediate_[i].thread.join();
      immediate_.erase(immediate_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Shared between the list entry and the thread, so the flag stays put when the vector moves its
  // entries.
  auto done = std::make_shared<std::atomic<bool>>(false);
  immediate_.push_back({std::thread([this, request, done] {
                          perform(request);
                          done->store(true);
                        }),
                        done});
}

void HttpClient::networkThread() {
  for (;;) {
    HttpRequest* request = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_->cv.wait(lock, [this] { return stopping_.load() || !queue_.empty(); });
      // Stopping wins over a filled queue; what is left there is for the destructor to release.
      if (stopping_) return;
      request = queue_.front();
      queue_.erase(queue_.begin());
    }
    perform(request);
  }
}

void HttpClient::perform(HttpRequest* request) {
  // The response takes over the reference that send() took; neither count is
  // touched off the main thread.
  auto* response = new HttpResponse(request);
  const std::string& url = request->getUrl();
  const bool isHttps = url.compare(0, 8, "https://") == 0;
  const bool isHttp = url.compare(0, 7, "http://") == 0;
  if (!isHttps && !(isHttp && plainHttpAllowed_)) {
    response->error_ = isHttp ? "plain http is not allowed" : "unsupported URL: " + url;
    response->failure_ = HttpResponse::Failure::REFUSED_URL;
  } else if (CURL* curl = curl_easy_init()) {
    Transfer transfer{response, maxResponseSize_.load(), false, &stopping_};
    std::string rangeHeader;
    const std::string& file = request->getDownloadFile();
    if (request->getMaxBodySize() > 0) transfer.limit = static_cast<size_t>(request->getMaxBodySize());
    if (!file.empty()) {
      transfer.curl = curl;
      transfer.path = &file;
      transfer.existing = request->getResume() ? std::max<int64_t>(0, fileSizeOf(file)) : 0;
      // A file already at the limit has no room left, so it is fetched anew. With 500 bytes on
      // disk and a limit of 1000, the header is "Range: bytes=500-".
      if (transfer.existing > 0 && transfer.existing < static_cast<int64_t>(transfer.limit))
        // A plain Range header, not curl's resume: a 200 answer (the range
        // ignored) is taken as the whole body instead of an error.
        rangeHeader = "Range: bytes=" + std::to_string(transfer.existing) + "-";
      else
        transfer.existing = 0;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const std::string& h : request->getHeaders()) headers = curl_slist_append(headers, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only the scheme of the URL may be followed: a redirect cannot turn
    // https into http, nor reach another protocol.
    const char* protocols = plainHttpAllowed_ ? "http,https" : "https";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // VERIFYPEER checks the certificate chain; VERIFYHOST at 2 also requires the certificate to
    // name the host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for time-outs, which does not work with transfers on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_.load()));
    if (request->getIdleTimeout() > 0) {
      // Below one byte a second over the whole window: no byte at all.
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request->getIdleTimeout()));
    } else {
      // Without an idle limit the cap is on the whole transfer, connecting included, so a long
      // download needs the idle one.
      curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(readTimeout_.load()));
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // 0 switches the progress callback on; left at its default, onProgress would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (!rangeHeader.empty()) headers = curl_slist_append(headers, rangeHeader.c_str());
    if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const std::vector<char>& body = request->getRequestData();
    switch (request->getRequestType()) {
      case HttpRequest::Type::GET:
        break;
      case HttpRequest::Type::POST:
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        break;
      case HttpRequest::Type::PUT:
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        break;
      case HttpRequest::Type::DELETE:
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    }
    if (request->getRequestType() != HttpRequest::Type::GET) {
      // libcurl keeps this pointer without copying, so the body must not change until the transfer
      // ends. The explicit size allows zero bytes inside it.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response->responseCode_ = status;
    // Closing flushes buffered data, so a full disk may show only here. It also has to come before
    // the size is read from disk below.
    if (transfer.file != nullptr && std::fclose(transfer.file) != 0) transfer.fileError = true;
    // With no body onBody never ran, so an older file has not been truncated yet.
    if (!file.empty() && code == CURLE_OK && !transfer.decided && status >= 200 && status <= 299 && status != 206) {
      // An empty body: the file is empty too.
      if (FILE* empty = std::fopen(file.c_str(), "wb")) std::fclose(empty);
      else transfer.fileError = true;
    }
    if (!file.empty()) {
      response->fileSize_ = std::max<int64_t>(0, fileSizeOf(file));
      response->resumed_ = transfer.toFile && transfer.written > 0 && status == 206;
    }
    using Failure = HttpResponse::Failure;
    // The flags come before the curl code, because a refused body or failed write reaches here as
    // a plain CURLE_WRITE_ERROR.
    if (transfer.fileError) {
      response->failure_ = Failure::FILE;
      response->error_ = "cannot write " + file;
    } else if (transfer.tooLarge) {
      response->failure_ = Failure::TOO_LARGE;
      response->error_ = file.empty() ? std::string("response too large")
                                      : "too large: more than " + std::to_string(transfer.limit) + " bytes";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      response->failure_ = Failure::TIMEOUT;
      response->error_ = request->getIdleTimeout() > 0
                             ? "time-out: no data for " + std::to_string(request->getIdleTimeout()) + " s"
                             : "time-out: " + std::string(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
    } else if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) {
      response->failure_ = Failure::TRUNCATED;
      response->error_ = "truncated: " + std::string(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
    } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
      response->failure_ = Failure::CONNECT;
      response->error_ = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    } else if (code == CURLE_WRITE_ERROR && !file.empty() && !transfer.toFile && status == 206) {
      response->failure_ = Failure::OTHER;
      response->error_ = "answer for another range";
    } else if (code != CURLE_OK) {
      response->failure_ = Failure::OTHER;
      response->error_ = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    } else if (status < 200 || status > 299) {
      // libcurl returns CURLE_OK for statuses such as 404, so they need their own test.
      response->failure_ = Failure::HTTP_STATUS;
      response->error_ = "HTTP status " + std::to_string(status);
    } else {
      response->succeed_ = true;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  } else {
    response->error_ = "cannot start a transfer";
    response->failure_ = HttpResponse::Failure::OTHER;
  }
  HttpClient* self = this;
  const uint64_t generation = generation_;
  // The client may be deleted before this task runs, so self is only compared until alive is known
  // to be true.
  MainThreadQueue::post([self, generation, response] {
    bool alive;
    {
      // Held for the comparison alone: a callback may call getInstance(), which takes this same
      // non-recursive mutex.
      std::lock_guard<std::mutex> lock(g_instanceMutex);
      alive = g_client == self && g_generation == generation;
    }
    const HttpRequest::Callback& callback = response->getHttpRequest()->getCallback();
    if (alive && callback) callback(self, response);
    // Runs with or without a callback, or the response and its request would leak.
    response->release();
  });
}

}  // namespace vx
