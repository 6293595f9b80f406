# GoogleTest is built from the Debian source package (/usr/src/googletest) so
# that the 32-bit build gets a 32-bit copy of it too.
set(LANDLOOM_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${LANDLOOM_GTEST_SRC}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${LANDLOOM_GTEST_SRC}: install the Debian package googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${LANDLOOM_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

file(GLOB common_srcs CONFIGURE_DEPENDS tests/common/*.cpp)
add_library(ll_testcommon STATIC ${common_srcs})
target_link_libraries(ll_testcommon PUBLIC ll_base GTest::gtest)
target_include_directories(ll_testcommon PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(ll_testcommon PUBLIC
  LANDLOOM_EXE="$<TARGET_FILE:landloom>"
  LANDLOOM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# One test program per subsystem, from the files under tests/<subsystem>/,
# linked with the libraries that subsystem stands on.
set(deps_support   ll_support)
set(deps_config    ll_config)
set(deps_world     ll_base)
set(deps_shapes    ll_shapes)
set(deps_rivers    ll_rivers)
set(deps_positions ll_positions ll_shapes)
set(deps_maptypes  ll_maptypes ll_driver)
set(deps_driver    ll_driver)
set(deps_viewer    ll_viewer)
set(subsystems support config world shapes rivers positions maptypes driver)
if(TARGET ll_viewer)
  list(APPEND subsystems viewer)
endif()
set(deps_pick      ll_pick)
if(TARGET ll_pick)
  list(APPEND subsystems pick)
endif()
foreach(sub ${subsystems})
  file(GLOB test_srcs CONFIGURE_DEPENDS tests/${sub}/*.cpp)
  if(test_srcs)
    add_executable(test_${sub} ${test_srcs})
    target_link_libraries(test_${sub} PRIVATE ${deps_${sub}} ll_testcommon GTest::gtest_main m)
    if(sub STREQUAL "driver" OR sub STREQUAL "maptypes")
      add_dependencies(test_${sub} landloom)   # end-to-end runs of the program
    endif()
    if(sub STREQUAL "viewer")
      add_dependencies(test_${sub} landloom-view landloom)   # real maps to preview
      target_compile_definitions(test_${sub} PRIVATE LANDLOOM_VIEW_EXE="$<TARGET_FILE:landloom-view>")
    endif()
    if(sub STREQUAL "pick")
      add_dependencies(test_${sub} landloom-pick landloom)   # searches through the real programs
      target_compile_definitions(test_${sub} PRIVATE LANDLOOM_PICK_EXE="$<TARGET_FILE:landloom-pick>")
    endif()
    gtest_discover_tests(test_${sub} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endforeach()

# The golden results: every map type at three sizes and five seeds, plus the
# optional paths, must give the recorded map, debug map, run log and output.
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/golden/golden.txt)
  add_test(NAME golden.MapsLogsAndOutputUnchanged
           COMMAND ${CMAKE_SOURCE_DIR}/tools/golden.sh check $<TARGET_FILE:landloom>
                   ${CMAKE_SOURCE_DIR}/tests/golden/golden.txt)
  set_tests_properties(golden.MapsLogsAndOutputUnchanged PROPERTIES TIMEOUT 3000)
endif()
