# The WebAssembly build (make wasm, through emcmake): the generator, the
# picker's scoring and checks and the viewer's page data in one module,
# landloom-engine.js.  Included before any target so that every library is
# compiled with the same flags.
#
# -msimd128 lets the compiler use the 128-bit vector instructions that every
# current browser runs.  -msse2 on top makes emscripten take the 128-bit
# forms of the wide byte scans (written for SSE2) and turn them into those
# instructions: the same code as natively, up to 40 % faster per map than the
# scans' plain forms (README, "Speed in the browser").  Their 256-bit forms
# are for x86 processors only and are not built here.
add_compile_options(-msimd128 -msse2)
# Only the libraries the module links are built: no tests (they run natively
# and through node, tests/engine), no PNG writer.
set(LANDLOOM_TESTS OFF CACHE BOOL "" FORCE)
set(LANDLOOM_VIEWER OFF CACHE BOOL "" FORCE)
