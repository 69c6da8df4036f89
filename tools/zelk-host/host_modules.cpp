#include "tools/zelk-host/host_modules.h"

#include "app/custom/dragonbones/lua/lua_db_runtime.h"
#include "app/custom/dragonbones/vx_factory.h"
#include "app/custom/lua/lua_custom_runtime.h"
#include "app/lua_shell_modules.h"
#include "app/resource_cipher.h"
#include "battle/lua/lua_battle_runtime.h"
#include "platform/pbc/lua_protobuf.h"
#include "rnet/lua/lua_tcp_client_wrapper.h"
#include "rnet/lua/serialize_helper.h"

namespace zelkhost {

void registerHostModules(lua_State* L) {
  // The key of protected resources comes from the host's environment.
  ResourceCipher::configureFromEnvironment();
  register_all_app_shell(L);
  register_all_battle(L);
  register_all_battle_manual(L);
  // The presentation extensions' module custom.
  register_all_custom(L);
  register_all_custom_manual(L);
  // The skeletal animations' module db.
  register_all_dragonbones(L);
  register_all_dragonbones_manual(L);
  pbc_preload(L);
  luaopen_TcpSocket_luabinding(L);
  luaopen_SerializeHelper_luabinding(L);
}

void releaseHostModules() { dragonBones::VxFactory::releaseInstance(); }

}  // namespace zelkhost
