# The engine module (make wasm): the generator's main and the functions of
# src/engine/engine.cpp, linked with the picker's scoring and checks and the
# viewer's page data, and wrapped by src/engine/assemble.mjs into the one
# self-contained ES module landloom-engine.js (the wasm bytes inlined, the key
# and map-type tables baked in from the module and the sample configuration).

# nlohmann-json is header-only; the compiler gets its folder alone, not the
# whole of the host's /usr/include.
find_path(LANDLOOM_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(json_dir ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${json_dir})
file(CREATE_LINK ${LANDLOOM_JSON_INCLUDE}/nlohmann ${json_dir}/nlohmann SYMBOLIC)

set(engine_pick_srcs scoring map_types reasons configuration limits)
set(engine_viewer_srcs html_page web_page statistics map_file font png_preview caption)
list(TRANSFORM engine_pick_srcs PREPEND ${CMAKE_SOURCE_DIR}/src/pick/)
list(TRANSFORM engine_pick_srcs APPEND .cpp)
list(TRANSFORM engine_viewer_srcs PREPEND ${CMAKE_SOURCE_DIR}/src/viewer/)
list(TRANSFORM engine_viewer_srcs APPEND .cpp)
file(GLOB engine_srcs CONFIGURE_DEPENDS src/engine/*.cpp)

# The command-line program itself is not wanted in this build.
set_target_properties(landloom PROPERTIES EXCLUDE_FROM_ALL ON)

add_executable(landloom-module src/driver/main.cpp ${engine_srcs} ${engine_pick_srcs} ${engine_viewer_srcs})
target_include_directories(landloom-module SYSTEM PRIVATE ${json_dir})
# The viewer's page files, which the page code beside the page data links.
include(cmake/web_files.cmake)
file(GLOB page_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
     src/viewer/page/*.html src/viewer/page/*.css src/viewer/page/*.js)
landloom_embed_web_files(landloom-module viewer/page_files ${page_files})
target_link_libraries(landloom-module PRIVATE ll_driver)
set(engine_exports _main _malloc _free _sbrk _engine_key_table _engine_map_types _engine_score _engine_page_data
    _engine_rank _engine_hint _engine_check)
list(JOIN engine_exports "," engine_exports)
target_link_options(landloom-module PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createLandloomModule
  -sENVIRONMENT=web,worker
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=2MB -sTOTAL_STACK=512KB
  -sEXPORTED_FUNCTIONS=${engine_exports}
  -sEXPORTED_RUNTIME_METHODS=callMain,FS,UTF8ToString,stackSave,stackRestore
  -sIMPORTED_MEMORY=1
  -sINCOMING_MODULE_JS_API=instantiateWasm,preRun,noInitialRun,noExitRuntime,onExit,print,printErr,quit,wasmMemory
  -sDYNAMIC_EXECUTION=0
  # How a kept instance's runtime is made again (landloom-engine.js reuses one).
  --pre-js ${CMAKE_SOURCE_DIR}/src/engine/fresh_start.js)
set_property(TARGET landloom-module APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/engine/fresh_start.js)

# Debian's emscripten runs node at the link with packages (acorn) that only
# Debian's node folder holds.
set(LANDLOOM_NODE_PATH /usr/share/nodejs CACHE PATH "Folder of the node packages emscripten's tools need")
set_property(TARGET landloom-module PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_COMMAND} -E env NODE_PATH=${LANDLOOM_NODE_PATH}")

find_program(LANDLOOM_NODE node REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(engine_js ${CMAKE_BINARY_DIR}/landloom-engine.js)
add_custom_command(OUTPUT ${engine_js}
  COMMAND ${LANDLOOM_NODE} ${CMAKE_SOURCE_DIR}/src/engine/assemble.mjs
          $<TARGET_FILE_DIR:landloom-module>/landloom-module.js $<TARGET_FILE_DIR:landloom-module>/landloom-module.wasm
          ${CMAKE_SOURCE_DIR}/landloom.ini ${CMAKE_SOURCE_DIR}/src/engine/landloom-engine.in.js ${engine_js}
  DEPENDS landloom-module ${CMAKE_SOURCE_DIR}/src/engine/assemble.mjs ${CMAKE_SOURCE_DIR}/src/engine/landloom-engine.in.js
          ${CMAKE_SOURCE_DIR}/landloom.ini
  COMMENT "landloom-engine.js: the module, its wasm bytes and its tables in one file")
add_custom_target(landloom-engine ALL DEPENDS ${engine_js})
