// Public: the Lua socket class `TcpSocket` of the engine's main Lua module
// (Lua type "vx.TcpSocket").
//
// Each Lua socket owns one LuaTcpClientWrapper, which holds one client
// facade; the Lua collector owns the socket. Scripts set one events function
// and receive ("connected"), ("message", id, body) and ("disconnected",
// reason); heartbeats from the server are not reported. Lua is called only
// through the script engine's stack (protected calls), during the per-frame
// poll that the first socket schedules on the engine's scheduler under
// "updateIOService".
//
// Main thread only.
#pragma once

#include <lua.hpp>

#include "rnet/tcp_client_wrapper.h"

class LuaTcpClientWrapper {
 public:
  static constexpr const char* kLuaType = "vx.TcpSocket";
  static constexpr int kDefaultConnectTimeout = 10;

  // Builds the facade with its defaults and, for the first socket of the
  // process, schedules the per-frame poll.
  LuaTcpClientWrapper();
  // Releases the events function, then destroys the facade (which detaches
  // from a live connection and closes it).
  virtual ~LuaTcpClientWrapper();
  LuaTcpClientWrapper(const LuaTcpClientWrapper&) = delete;
  LuaTcpClientWrapper& operator=(const LuaTcpClientWrapper&) = delete;

  rnet::TcpClientWrapper& client() { return client_; }

  // Sets (ref > 0) or clears (ref 0) the events function; the reference is
  // registered with the script-handler manager under this object.
  void setEventsFunction(int ref);
  // Whether the process-wide per-frame poll has been scheduled.
  static bool pollScheduled();

 private:
  rnet::TcpClientWrapper client_;
};

// Registers the class `TcpSocket` in the engine's main Lua module when the
// global "_G" is a table. Returns 0.
int luaopen_TcpSocket_luabinding(lua_State* L);
