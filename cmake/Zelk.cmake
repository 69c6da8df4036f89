# Helpers shared by every folder's CMakeLists.txt.

# zelk_library(NAME [SOURCES ...] [LIBS ...])
# A static library of one subsystem or platform stand-in. Without SOURCES it
# takes every *.cpp of the calling folder (not of its sub-folders). The
# library is registered for the shared library `zelkcore`.
function(zelk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    # A folder whose first source has not been written yet still links.
    set(ARG_SOURCES ${PROJECT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${ARG_SOURCES} "")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELK_CORE_PARTS ${name})
endfunction()

# The one shared library the application loads.
function(zelk_add_core_library)
  get_property(parts GLOBAL PROPERTY ZELK_CORE_PARTS)
  file(WRITE ${PROJECT_BINARY_DIR}/zelkcore_anchor.cpp "// The shared library's own translation unit; its code comes from the parts.\n")
  add_library(zelkcore SHARED ${PROJECT_BINARY_DIR}/zelkcore_anchor.cpp)
  # The parts' objects go in directly (all of them, as a shared library
  # exports them); linking the parts as well brings their own dependencies.
  foreach(part IN LISTS parts)
    target_sources(zelkcore PRIVATE $<TARGET_OBJECTS:${part}>)
    target_link_libraries(zelkcore PUBLIC ${part})
  endforeach()
endfunction()

# zelk_test(NAME SOURCES ... LIBS ...)
# One GoogleTest executable, its cases registered with CTest one by one.
function(zelk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZELK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

# zelk_bench(NAME SOURCES ... LIBS ...)
function(zelk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY ZELK_BENCHMARKS ${name})
endfunction()

# zelk_lua_bindings(OUT_VAR CLASSES DIR OUT DIR [OPTIONS ...])
# The generated bindings of one Lua module: battle/lua/gen_bindings.py over
# DIR/module.list and DIR/*.bind writes, in the OUT folder, the module's
# classes header, one source per listed class and the registration table.
# OPTIONS go to the generator as they are (--prefix, --namespace, ...; see the
# generator's text). OUT_VAR receives the generated files for the module's
# library. A class added to module.list reconfigures.
function(zelk_lua_bindings out_var)
  cmake_parse_arguments(ARG "" "CLASSES;OUT" "OPTIONS" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The generator's defaults, unless the options name others.
  set(prefix lua_battle)
  set(module battle)
  foreach(option prefix module)
    list(FIND ARG_OPTIONS --${option} at)
    if(at GREATER -1)
      math(EXPR at "${at} + 1")
      list(GET ARG_OPTIONS ${at} ${option})
    endif()
  endforeach()
  file(GLOB tables CONFIGURE_DEPENDS ${ARG_CLASSES}/*.bind)
  file(STRINGS ${ARG_CLASSES}/module.list lines REGEX "^[A-Za-z]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_CLASSES}/module.list)
  set(generated ${ARG_OUT}/${prefix}_classes.h ${ARG_OUT}/${prefix}_register.cpp)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[A-Za-z]+" field "${line}")
    list(APPEND generated ${ARG_OUT}/${prefix}_${field}.cpp)
  endforeach()
  set(generator ${PROJECT_SOURCE_DIR}/battle/lua/gen_bindings.py)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND Python3::Interpreter ${generator} ${ARG_CLASSES} ${ARG_OUT} ${ARG_OPTIONS}
    DEPENDS ${generator} ${ARG_CLASSES}/module.list ${tables}
    COMMENT "Generating the bindings of the Lua module ${module}"
    VERBATIM)
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
