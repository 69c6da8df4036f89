/*
 * Fills, searches and walks the map from id to session; a lookup returns shared ownership, so a
 * session found here outlives its removal while the caller holds it.
 */
#include "rnet/tcp_session_queue.h"

#include "rnet/tcp_session.h"

namespace rnet {

void TCPSessionQueue::add(const std::shared_ptr<TCPSession>& session) {
  sessions_.emplace(session->session_id(), session);
}

std::shared_ptr<TCPSession> TCPSessionQueue::get(uint32_t id) const {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

void TCPSessionQueue::foreach(const std::function<void(const std::shared_ptr<TCPSession>&)>& fn) const {
  for (const auto& entry : sessions_) fn(entry.second);
}

}  // namespace rnet
