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
target_link_libraries(ll_testcommon PUBLIC ll_world GTest::gtest)
target_include_directories(ll_testcommon PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(ll_testcommon PUBLIC
  LANDLOOM_EXE="$<TARGET_FILE:landloom>"
  LANDLOOM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# One test program per subsystem, from the files under tests/<subsystem>/,
# linked with the libraries that subsystem stands on.
set(deps_support   ll_support)
set(deps_config    ll_config)
set(deps_world     ll_world)
set(deps_shapes    ll_shapes)
set(deps_rivers    ll_rivers)
set(deps_positions ll_positions)
set(deps_maptypes  ll_maptypes)
set(deps_driver    ll_driver)
set(deps_viewer    ll_viewer)
set(subsystems support config world shapes rivers positions maptypes driver)
if(TARGET ll_viewer)
  list(APPEND subsystems viewer)
endif()
set(deps_pick      ll_pick ll_driver)   # the limits test runs the generator in-process
if(TARGET ll_pick)
  list(APPEND subsystems pick)
endif()
foreach(sub ${subsystems})
  file(GLOB test_srcs CONFIGURE_DEPENDS tests/${sub}/*.cpp)
  if(test_srcs)
    add_executable(test_${sub} ${test_srcs})
    target_link_libraries(test_${sub} PRIVATE ${deps_${sub}} ll_testcommon GTest::gtest_main)
    if(sub STREQUAL "driver" OR sub STREQUAL "maptypes")
      add_dependencies(test_${sub} landloom)   # end-to-end runs of the program
    endif()
    if(sub STREQUAL "viewer")
      add_dependencies(test_${sub} landloom-view landloom)   # real maps to preview
      target_compile_definitions(test_${sub} PRIVATE LANDLOOM_VIEW_EXE="$<TARGET_FILE:landloom-view>")
    endif()
    if(sub STREQUAL "pick")
      add_dependencies(test_${sub} landloom-pick landloom landloom-server)   # searches through the real programs
      target_compile_definitions(test_${sub} PRIVATE LANDLOOM_PICK_EXE="$<TARGET_FILE:landloom-pick>"
                                 LANDLOOM_SERVER_EXE="$<TARGET_FILE:landloom-server>")
    endif()
    gtest_discover_tests(test_${sub} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endforeach()

# The literal-form comparisons of the grid routines once more with the wide
# byte scans refused, so that their plain forms (what a processor without
# the wide registers runs) are held to the same results.
foreach(sub world shapes rivers)
  if(TARGET test_${sub})
    add_test(NAME ${sub}.PlainRegistersMatchTheLiteralForms
             COMMAND test_${sub} --gtest_filter=LiteralReference*:TerrainDraw*:Clusters*:River*)
    set_tests_properties(${sub}.PlainRegistersMatchTheLiteralForms PROPERTIES
                         ENVIRONMENT LANDLOOM_TEST_PLAIN_REGISTERS=1 TIMEOUT 600)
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

# The presets: every one a valid configuration for its map type and class
# that finishes a map on at least 90 % of seeds 1 to 50 with the real
# generator (a duel with two players); and the checker refuses presets that
# are not.
if(EXISTS ${CMAKE_SOURCE_DIR}/presets AND TARGET landloom-pick)
  add_test(NAME presets.EachFinishesOnNinetyPercentOfSeeds
           COMMAND ${CMAKE_SOURCE_DIR}/tools/presets.sh --pick $<TARGET_FILE:landloom-pick>
                   --seeds 1-50 --min 90 --jobs 4)
  set_tests_properties(presets.EachFinishesOnNinetyPercentOfSeeds PROPERTIES TIMEOUT 1800 PROCESSORS 4)
  add_test(NAME presets.InvalidPresetsRefused
           COMMAND ${CMAKE_SOURCE_DIR}/tests/presets/invalid_presets.sh $<TARGET_FILE:landloom-pick>)
endif()

# The one list of build packages covers every make target's configuration:
# each find_package call CMake makes for a target's options is provided by
# a package tools/ensure-deps.sh installs for them.
add_test(NAME build_packages.EveryFindPackageIsInstalled COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/build_packages_test.sh)
set_tests_properties(build_packages.EveryFindPackageIsInstalled PROPERTIES TIMEOUT 300)

# make run as a newcomer meets it: the seed and the command that makes the
# map again, and the reason and hint of a run without a map.
if(TARGET landloom-hint)
  add_test(NAME make_run.SeedReasonAndHint COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/run_test.sh ${CMAKE_BINARY_DIR})
endif()

# landloom-view's interactive page in a real browser (the system's chromium
# driven by puppeteer-core).  Skipped when chromium, node or the test's npm
# packages (npm ci in tests/viewer/browser) are missing; .ci/run installs them
# and sets LANDLOOM_BROWSER_TEST=required so that CI never skips it.
if(TARGET landloom-view)
  add_test(NAME viewer.browser.InteractivePage
           COMMAND ${CMAKE_SOURCE_DIR}/tests/viewer/browser/run.sh $<TARGET_FILE:landloom-view>
                   ${CMAKE_BINARY_DIR}/browser-test)
  set_tests_properties(viewer.browser.InteractivePage PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# The WebAssembly engine (make wasm builds it into build-wasm/): the golden
# cases in node and a sample in Chromium, and its answers against the native
# programs.  Skipped when it is not built; .ci/run builds it and sets
# LANDLOOM_ENGINE_TEST=required.
set(LANDLOOM_ENGINE_JS ${CMAKE_SOURCE_DIR}/build-wasm/landloom-engine.js CACHE FILEPATH "landloom-engine.js to test")
if(TARGET landloom-pick)
  foreach(part lint golden programs browser)
    add_test(NAME engine.${part} COMMAND ${CMAKE_SOURCE_DIR}/tests/engine/run.sh ${part} ${LANDLOOM_ENGINE_JS}
                                         ${CMAKE_BINARY_DIR})
    set_tests_properties(engine.${part} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  endforeach()
endif()

# The pages' web files pass the linter the lock file pins (skipped when
# node_modules is missing; .ci/run installs it and requires the check).
add_test(NAME lint.WebFiles COMMAND ${CMAKE_SOURCE_DIR}/tools/lint-web.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(lint.WebFiles PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# Out of memory at every allocation of real runs: a shim loaded with
# LD_PRELOAD fails each allocation in turn.  The sanitizers replace the
# allocator themselves, so their build leaves this test out.
if(NOT LANDLOOM_SANITIZE)
  enable_language(C)   # the shim is plain C: it must not pull in a C++ runtime
  add_library(failing_allocator MODULE tests/alloc_failure/failing_allocator.c)
  set_target_properties(failing_allocator PROPERTIES PREFIX "")
  add_executable(test_alloc_failure tests/alloc_failure/alloc_failure_test.cpp)
  target_link_libraries(test_alloc_failure PRIVATE ll_testcommon GTest::gtest_main)
  target_compile_definitions(test_alloc_failure PRIVATE
    LANDLOOM_FAILING_ALLOCATOR="$<TARGET_FILE:failing_allocator>")
  add_dependencies(test_alloc_failure failing_allocator landloom)
  if(TARGET landloom-view)
    target_compile_definitions(test_alloc_failure PRIVATE LANDLOOM_VIEW_EXE="$<TARGET_FILE:landloom-view>")
    add_dependencies(test_alloc_failure landloom-view)
  endif()
  gtest_discover_tests(test_alloc_failure NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endif()

# The manual pages' examples run both programs.
if(TARGET test_driver AND TARGET landloom-view)
  target_compile_definitions(test_driver PRIVATE LANDLOOM_VIEW_EXE="$<TARGET_FILE:landloom-view>")
  add_dependencies(test_driver landloom-view)
endif()

# Every include under src/ runs downward through the layers.
add_test(NAME layers.IncludesRunDownward COMMAND ${CMAKE_SOURCE_DIR}/tools/check-layers.sh ${CMAKE_SOURCE_DIR})
# Every test a fast path names as holding its literal form exists.
add_test(NAME literal_forms.NamedTestsExist COMMAND ${CMAKE_SOURCE_DIR}/tools/check-literal-forms.sh ${CMAKE_SOURCE_DIR})

# The workbench page (make workbench builds it into build-wasm/): its
# configuration model in node, and the page in a real browser against the
# native landloom and landloom-pick.  The page test is skipped when the page
# is not built; .ci/run builds it and sets LANDLOOM_WORKBENCH_TEST=required.
add_test(NAME workbench.ConfigurationModel COMMAND ${CMAKE_SOURCE_DIR}/tests/workbench/run.sh model)
set_tests_properties(workbench.ConfigurationModel PROPERTIES SKIP_RETURN_CODE 77)
if(TARGET landloom-pick)
  add_test(NAME workbench.browser.Page
           COMMAND ${CMAKE_SOURCE_DIR}/tests/workbench/run.sh page ${LANDLOOM_WORKBENCH_PAGE}
                   $<TARGET_FILE:landloom> $<TARGET_FILE:landloom-pick> ${CMAKE_BINARY_DIR}/workbench-test)
  set_tests_properties(workbench.browser.Page PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
