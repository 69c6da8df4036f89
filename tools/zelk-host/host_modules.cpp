#include "tools/zelk-host/host_modules.h"

#include "platform/pbc/lua_protobuf.h"
#include "rnet/lua/lua_tcp_client_wrapper.h"
#include "rnet/lua/serialize_helper.h"

namespace zelkhost {

void registerHostModules(lua_State* L) {
  pbc_preload(L);
  luaopen_TcpSocket_luabinding(L);
  luaopen_SerializeHelper_luabinding(L);
}

}  // namespace zelkhost
