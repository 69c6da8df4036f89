/*
 * Carries outgoing messages from the main loop to the TCP session, which the handler reaches only
 * through its thread id and session id. Messages passed to send() collect in the handler until a
 * flush takes them together, while post() sends a single message on its own, past that queue. A
 * flush writes straight into a session that lives on the main loop, and otherwise moves the queue
 * into a task for the session's thread. Order between these routes rests on the order in which
 * tasks are posted to one context.
 */
#include "rnet/tcp_session_handler.h"

#include <cassert>

#include "rnet/io_service_thread.h"
#include "rnet/io_service_thread_manager.h"
#include "rnet/tcp_session.h"

namespace rnet {

void TCPSessionHandler::init(uint32_t session_id, uint32_t thread_id, IOServiceThreadManager* manager,
                             const asio::ip::tcp::endpoint& remote) {
  session_id_ = session_id;
  thread_id_ = thread_id;
  manager_ = manager;
  remote_ = remote;
}

// Drops whatever is still unsent. The zero id marks the handler as detached, so a later close()
// returns at once.
void TCPSessionHandler::dispose() {
  session_id_ = 0;
  disposed_ = true;
  outgoing_.clear();
  outgoing_frames_.clear();
}

std::shared_ptr<IOServiceThread> TCPSessionHandler::session_thread() const {
  return manager_ ? manager_->get_thread(thread_id_) : nullptr;
}

bool TCPSessionHandler::on_main_loop() const { return !manager_ || manager_->on_main_loop_thread(); }

void TCPSessionHandler::send(const NetMessage& message) {
  if (!takes(message.readable_bytes())) return;
  outgoing_.push_back(message);
  queued();
}

void TCPSessionHandler::send(NetMessage&& message) {
  if (!takes(message.readable_bytes())) return;
  outgoing_.push_back(std::move(message));
  queued();
}


void TCPSessionHandler::schedule_flush() {
  if (!manager_) return;
  auto self = shared_from_this();
  auto main = manager_->get_main_thread();
  // Between two updates nothing else runs before the next update's start,
  // so the flush waits there rather than as a posted completion (a lock,
  // and a reactor pass of the next poll before it runs). What this handler
  // posted in this turn stays ahead of it: then the flush is posted too.
  if (manager_->main_loop_polled() && !main->in_thread() && posted_in_update_ != manager_->updates_begun()) {
    // Example: post(A) then send(B) in one update makes posted_in_update_ equal updates_begun(),
    // so this branch is skipped and B's flush is queued behind A. With send(B) alone the numbers
    // differ and the flush waits here.
    manager_->flush_in_next_update(std::move(self));
  } else {
    asio::post(main->context(), [self] { session_handler_stuff::FlushMessageList(self); });
  }
}

void TCPSessionHandler::posted() {
  if (manager_) posted_in_update_ = manager_->updates_begun();
}

void TCPSessionHandler::close() {
  assert(!manager_ || manager_->on_main_loop_thread());
  if (session_id_ == 0) return;
  closing_ = true;
  posted();
  // The queued messages must be posted before the close task below: both go to the same context,
  // so the session gets the last messages first and can drain them. This holds for a main-loop
  // session too, which is why the direct write is not used here.
  session_handler_stuff::PackMessageList(shared_from_this());
  auto thread = session_thread();
  if (!thread) return;
  const uint32_t id = session_id_;
  asio::post(thread->context(), [thread, id] { session_handler_stuff::CloseSession(thread, id); });
}

// Takes ownership of the message: it is deleted here when empty, otherwise in PackMessage.
void TCPSessionHandler::post(NetMessage* message) {
  if (message->readable_bytes() == 0) {
    delete message;
    return;
  }
  posted();
  session_handler_stuff::PackMessage(shared_from_this(), message);
}

void TCPSessionHandler::heartbeat() { send(NetMessage::heartbeat()); }

namespace session_handler_stuff {

void FlushMessageList(const std::shared_ptr<TCPSessionHandler>& handler) {
  IOServiceThreadManager* manager = handler->manager();
  if (!manager) return;
  if (handler->thread_id() == manager->get_main_thread()->id()) {
    SendMessageListDirectly(handler);
  } else {
    PackMessageList(handler);
  }
}

void SendMessageListDirectly(const std::shared_ptr<TCPSessionHandler>& handler) {
  IOServiceThreadManager* manager = handler->manager();
  if (!manager) return;
  auto thread = manager->get_thread(handler->thread_id());
  if (!thread) return;
  auto session = thread->sessions().get(handler->session_id());
  if (!session) return;
  session->post_outgoing(handler->outgoing_frames(), handler->outgoing());
  // post_outgoing() empties the frames but takes the messages as const, so they are cleared here,
  // or the next flush would send them again.
  handler->outgoing().clear();
}

void PackMessageList(const std::shared_ptr<TCPSessionHandler>& handler) {
  IOServiceThreadManager* manager = handler->manager();
  if (!handler->has_outgoing() || !manager) return;
  auto thread = manager->get_thread(handler->thread_id());
  if (!thread) return;
  auto list = std::make_shared<std::vector<NetMessage>>();
  // Swapping leaves the handler an empty queue to fill while the other thread reads this list.
  list->swap(handler->outgoing());
  std::shared_ptr<std::vector<char>> frames;
  if (!handler->outgoing_frames().empty()) {
    frames = std::make_shared<std::vector<char>>();
    frames->swap(handler->outgoing_frames());
  }
  const uint32_t id = handler->session_id();
  asio::post(thread->context(), [thread, id, frames, list] { SendMessageListToSession(thread, id, frames, list); });
}

void PackMessage(const std::shared_ptr<TCPSessionHandler>& handler, NetMessage* message) {
  auto list = std::make_shared<std::vector<NetMessage>>();
  list->push_back(std::move(*message));
  // The content has been moved out, so the shell is freed before the thread lookup and the early
  // return leaks nothing.
  delete message;
  IOServiceThreadManager* manager = handler->manager();
  auto thread = manager ? manager->get_thread(handler->thread_id()) : nullptr;
  if (!thread) return;
  const uint32_t id = handler->session_id();
  asio::post(thread->context(), [thread, id, list] { SendMessageListToSession(thread, id, nullptr, list); });
}

void SendMessageListToSession(const std::shared_ptr<IOServiceThread>& thread, uint32_t session_id,
                              const std::shared_ptr<std::vector<char>>& frames,
                              const std::shared_ptr<std::vector<NetMessage>>& messages) {
  // The lookup happens when the task runs, so a session removed since the post is simply not found
  // and its messages are dropped.
  auto session = thread->sessions().get(session_id);
  if (!session) return;
  if (frames) {
    session->post_outgoing(*frames, *messages);
  } else {
    session->post_message_list(*messages);
  }
}

void CloseSession(const std::shared_ptr<IOServiceThread>& thread, uint32_t session_id) {
  auto session = thread->sessions().get(session_id);
  if (session) session->close();
}

}  // namespace session_handler_stuff

}  // namespace rnet
