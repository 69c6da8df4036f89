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
