/*
 * Exposes a TCP client to Lua as the TcpSocket class. Each binding takes its socket from stack
 * index 1, converts the Lua arguments and forwards to the wrapped client; in the other direction,
 * client callbacks push their values and call a stored Lua function by its reference number. One
 * scheduled poll of updateIOService serves all sockets. A connect handler's reference is owned by
 * the pending attempt, while the events function is registered with the script handler manager
 * under the socket's address.
 */
#include "rnet/lua/lua_tcp_client_wrapper.h"

#include <cstdint>
#include <memory>
#include <string>

#include "platform/scheduler/scheduler.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/script_handler_mgr.h"
#include "platform/scripthost/value_conversion.h"

using scripthost::BindingRegistry;
using scripthost::ScriptError;

namespace {

// Set by the first socket and never cleared, so the poll goes on after the last socket is
// collected and is not scheduled twice.
bool g_pollScheduled = false;
// The poll's scheduler target: it lives as long as the process, so no
// socket's lifetime is tied to the poll.
const char kPollTarget = 0;

// A connect handler's reference, released once: after its call, or when the
// pending attempt is dropped (socket collected, attempt discarded) without
// one. Only released into the Lua state it was taken from.
class ConnectHandlerRef {
 public:
  ConnectHandlerRef(lua_State* L, int ref) : L_(L), ref_(ref) {}
  ~ConnectHandlerRef() { release(); }
  ConnectHandlerRef(const ConnectHandlerRef&) = delete;
  ConnectHandlerRef& operator=(const ConnectHandlerRef&) = delete;

  // A reference of 0 or less means that there is no handler or that it was already called. Since
  // release() zeroes the reference after the call, a second completion does nothing.
  void call(int error, const std::string& message, const std::string& address) {
    if (ref_ <= 0 || !live()) return;
    scripthost::ScriptEngine::instance().stack().callByHandler(ref_, [&](lua_State* L) {
      lua_pushinteger(L, error);
      lua_pushlstring(L, message.data(), message.size());
      lua_pushlstring(L, address.data(), address.size());
      return 3;
    });
    release();
  }

 private:
  // A reference number has meaning just in the state that issued it. Once the engine runs another
  // state, the same number could name an unrelated function there, so both the call and the
  // release are skipped.
  bool live() const { return L_ != nullptr && scripthost::ScriptHandlerMgr::instance().state() == L_; }
  void release() {
    if (ref_ > 0 && live()) scripthost::FunctionRefs::release(L_, ref_);
    ref_ = 0;
  }

  lua_State* L_;
  int ref_;
};

// Client callbacks can arrive when no script engine exists, so this asks before instance() is
// used. On false, *out is left unset and must not be read.
bool engineStack(scripthost::LuaStack** out) {
  if (!scripthost::ScriptEngine::exists()) return false;
  *out = &scripthost::ScriptEngine::instance().stack();
  return true;
}

// On nullptr the error is already set, so a binding has to return at once without touching the
// socket.
LuaTcpClientWrapper* self(lua_State* L, ScriptError& err, const char* name) {
  if (!BindingRegistry::isUserType(L, 1, LuaTcpClientWrapper::kLuaType, false) ||
      BindingRegistry::toObject(L, 1) == nullptr) {
    err.set("invalid 'self' in function '%s'", name);
    return nullptr;
  }
  return static_cast<LuaTcpClientWrapper*>(BindingRegistry::toObject(L, 1));
}

// TcpSocket:create() -> socket  [-0, +1]
int TcpSocket_create(lua_State* L, ScriptError&) {
  auto* socket = new LuaTcpClientWrapper();
  // Nothing here deletes the socket: from this point it belongs to the Lua object, and the class
  // spec names deleteAs as its deleter.
  BindingRegistry::pushObject(L, socket, LuaTcpClientWrapper::kLuaType);
  BindingRegistry::registerGc(L, -1);
  return 1;
}

// socket:connect(host, port [, handler [, timeout]]) -> boolean  [-0, +1]
int TcpSocket_connect(lua_State* L, ScriptError& err) {
  LuaTcpClientWrapper* socket = self(L, err, "lua_TcpSocket_connect");
  if (socket == nullptr) return 0;
  // The count leaves out the socket itself, so each argument sits one stack slot above its number:
  // with connect(host, port, handler), args is 3 and the handler is at index 4.
  int args = scripthost::argCount(L);
  if (lua_type(L, 2) != LUA_TSTRING) {  // nothing sensible to resolve
    lua_pushboolean(L, 0);
    return 1;
  }
  std::string host = lua_tostring(L, 2);
  // Keeps the low 16 bits, so 65616 becomes port 80 instead of being refused.
  auto port = static_cast<uint16_t>(scripthost::toUInt32(L, 3) & 0xFFFFu);
  int ref = 0;
  int timeout = LuaTcpClientWrapper::kDefaultConnectTimeout;
  if (args >= 3) ref = scripthost::FunctionRefs::ref(L, 4);
  if (args >= 4 && lua_type(L, 5) == LUA_TNUMBER) timeout = scripthost::toInt32(L, 5);
  // Shared because the callback may be copied while the reference must be released once: copies of
  // the lambda share one holder, and the last to go releases it.
  auto handler = std::make_shared<ConnectHandlerRef>(L, ref);
  bool started = socket->client().connect(
      host, port,
      [handler](int error, const std::string& message, const std::string& address) {
        handler->call(error, message, address);
      },
      timeout);
  // A refused attempt never calls its handler; `handler` releases it here.
  lua_pushboolean(L, started);
  return 1;
}

// socket:disconnect() -> nothing
int TcpSocket_disconnect(lua_State* L, ScriptError& err) {
  if (LuaTcpClientWrapper* socket = self(L, err, "lua_TcpSocket_disconnect")) socket->client().disconnect();
  return 0;
}

// socket:isConnected() -> boolean
int TcpSocket_isConnected(lua_State* L, ScriptError& err) {
  LuaTcpClientWrapper* socket = self(L, err, "lua_TcpSocket_isConnected");
  if (socket == nullptr) return 0;
  lua_pushboolean(L, socket->client().isConnected());
  return 1;
}

// socket:send(data, id) -> boolean: the arguments were accepted
int TcpSocket_send(lua_State* L, ScriptError& err) {
  LuaTcpClientWrapper* socket = self(L, err, "lua_TcpSocket_send");
  if (socket == nullptr) return 0;
  int dataType = lua_type(L, 2);
  // A number is accepted as data and sent as its text. lua_isnumber also takes numeric strings, so
  // an id of "12" passes.
  if ((dataType != LUA_TSTRING && dataType != LUA_TNUMBER) || !lua_isnumber(L, 3)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  size_t length = 0;
  // The explicit length keeps zero bytes inside the data. The pointer belongs to the Lua string,
  // which stays at index 2 during the send.
  const char* data = lua_tolstring(L, 2, &length);
  uint32_t id = scripthost::toUInt32(L, 3);
  socket->client().send(data, static_cast<uint32_t>(length), id);
  lua_pushboolean(L, 1);
  return 1;
}

// socket:setEventsCallback([fn]) -> nothing
int TcpSocket_setEventsCallback(lua_State* L, ScriptError& err) {
  LuaTcpClientWrapper* socket = self(L, err, "lua_TcpSocket_setEventsCallback");
  if (socket == nullptr) return 0;
  socket->setEventsFunction(scripthost::FunctionRefs::ref(L, 2));
  return 0;
}

// socket:setKeepAliveTime(timeout, interval) -> nothing
int TcpSocket_setKeepAliveTime(lua_State* L, ScriptError& err) {
  LuaTcpClientWrapper* socket = self(L, err, "lua_TcpSocket_setKeepAliveTime");
  if (socket == nullptr) return 0;
  socket->client().setKeepAliveTime(static_cast<unsigned>(scripthost::toInt32(L, 2)),
                                    static_cast<unsigned>(scripthost::toInt32(L, 3)));
  return 0;
}

const luaL_Reg kMethods[] = {
    {"create", scripthost::bind<TcpSocket_create>},
    {"connect", scripthost::bind<TcpSocket_connect>},
    {"disconnect", scripthost::bind<TcpSocket_disconnect>},
    {"isConnected", scripthost::bind<TcpSocket_isConnected>},
    {"send", scripthost::bind<TcpSocket_send>},
    {"setEventsCallback", scripthost::bind<TcpSocket_setEventsCallback>},
    {"setKeepAliveTime", scripthost::bind<TcpSocket_setKeepAliveTime>},
    {nullptr, nullptr},
};

}  // namespace

LuaTcpClientWrapper::LuaTcpClientWrapper() {
  // The flag is set after schedule() returns, so if that throws, the next socket tries again.
  if (!g_pollScheduled) {
    scheduler::Scheduler::instance().schedule([](float) { rnet::TcpClientWrapper::updateIOService(); },
                                              &kPollTarget, 0.0f, false, "updateIOService");
    g_pollScheduled = true;
  }
}

LuaTcpClientWrapper::~LuaTcpClientWrapper() {
  // The events function goes first, so nothing the facade's teardown might
  // still trigger can reach Lua.
  client_.connected_callback = nullptr;
  client_.message_callback = nullptr;
  client_.closed_callback = nullptr;
  // Handlers are keyed by this address, which a later socket may be given; left registered, they
  // would be taken for that socket's own.
  scripthost::ScriptHandlerMgr::instance().removeObjectAllHandlers(this);
}

bool LuaTcpClientWrapper::pollScheduled() { return g_pollScheduled; }

// Replaces the events function. The callbacks capture the reference number by value, so
// registration and callbacks must change together: a callback kept from before would call a
// handler that has been removed.
void LuaTcpClientWrapper::setEventsFunction(int ref) {
  auto& mgr = scripthost::ScriptHandlerMgr::instance();
  mgr.removeObjectAllHandlers(this);
  if (ref <= 0) {
    client_.connected_callback = nullptr;
    client_.message_callback = nullptr;
    client_.closed_callback = nullptr;
    return;
  }
  mgr.addObjectHandler(this, ref, scripthost::HandlerKind::Events);
  // Each event's values are pushed inside the call's protection: pushing a
  // string allocates, and the collection step that may follow can run a
  // script's finalizer, which may raise.
  client_.connected_callback = [ref](rnet::TcpClientWrapper*) {
    scripthost::LuaStack* stack;
    if (!engineStack(&stack)) return;
    stack->callByHandler(ref, [](lua_State* L) {
      lua_pushliteral(L, "connected");
      return 1;
    });
  };
  client_.message_callback = [ref](rnet::TcpClientWrapper*, uint32_t id, const char* body, uint32_t length) {
    scripthost::LuaStack* stack;
    if (!engineStack(&stack)) return;
    // Captures by reference, which relies on callByHandler running the lambda before it returns;
    // body is not copied until lua_pushlstring.
    stack->callByHandler(ref, [&](lua_State* L) {
      lua_pushliteral(L, "message");
      // Ids of 2^31 and above reach the scripts as negative numbers.
      lua_pushinteger(L, static_cast<int32_t>(id));
      lua_pushlstring(L, body, length);
      return 3;
    });
  };
  client_.closed_callback = [ref](rnet::TcpClientWrapper*, const char* reason) {
    scripthost::LuaStack* stack;
    if (!engineStack(&stack)) return;
    stack->callByHandler(ref, [&](lua_State* L) {
      lua_pushliteral(L, "disconnected");
      // A null reason becomes an empty string, so the script gets a string in either case.
      lua_pushstring(L, reason != nullptr ? reason : "");
      return 2;
    });
  };
}

int luaopen_TcpSocket_luabinding(lua_State* L) {
  lua_getglobal(L, "_G");
  bool hasGlobals = lua_istable(L, -1);
  lua_pop(L, 1);
  // Without a globals table there is nowhere to register the class, so the function leaves quietly
  // with the stack as it found it.
  if (!hasGlobals) return 0;
  static const scripthost::ClassSpec spec = {
      "TcpSocket", LuaTcpClientWrapper::kLuaType, nullptr, BindingRegistry::deleteAs<LuaTcpClientWrapper>,
      kMethods,    &typeid(LuaTcpClientWrapper)};
  BindingRegistry::open(L);
  // Each beginModule needs its endModule: the unnamed outer level is opened first and closed last,
  // and the class is registered while the main module is the open one.
  BindingRegistry::beginModule(L, nullptr);
  BindingRegistry::module(L, scripthost::kMainModule);
  BindingRegistry::beginModule(L, scripthost::kMainModule);
  BindingRegistry::registerClass(L, spec);
  BindingRegistry::endModule(L);
  BindingRegistry::endModule(L);
  return 0;
}
