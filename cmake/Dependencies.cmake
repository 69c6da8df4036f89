# Third-party libraries, all from Debian packages (see ./zelk for the list).
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zelk_asio INTERFACE)
target_include_directories(zelk_asio INTERFACE ${ASIO_INCLUDE_DIR})
# asio picks its handler allocator from whether a standard header came before
# it in each translation unit; translation units that disagree pair operator
# new with free. One choice for everything that uses asio.
target_compile_definitions(zelk_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(zelk_asio INTERFACE Threads::Threads)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(zelk_rapidjson INTERFACE)
target_include_directories(zelk_rapidjson INTERFACE ${RAPIDJSON_INCLUDE_DIR})
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZELK_BENCH)
  find_package(benchmark REQUIRED)
endif()
