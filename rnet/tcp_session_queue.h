// Internal: the sessions that run on one I/O thread, by session id.
//
// Only its own thread touches a queue, so it takes no lock. The queue and the
// session's in-flight completions hold the only references to a session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace rnet {

class TCPSession;

class TCPSessionQueue {
 public:
  void add(const std::shared_ptr<TCPSession>& session);  // keyed by its id; an existing entry stays
  std::shared_ptr<TCPSession> get(uint32_t id) const;
  void remove(uint32_t id) { sessions_.erase(id); }
  // Calls fn for every session. fn must not add or remove sessions.
  void foreach(const std::function<void(const std::shared_ptr<TCPSession>&)>& fn) const;
  size_t size() const { return sessions_.size(); }
  void clear() { sessions_.clear(); }

 private:
  std::unordered_map<uint32_t, std::shared_ptr<TCPSession>> sessions_;
};

}  // namespace rnet
