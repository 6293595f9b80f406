# The WebAssembly build (make wasm, through emcmake): the generator, the
# picker's scoring and checks and the viewer's page data in one module,
# landloom-engine.js.  Included before any target so that every library is
# compiled with the same flags.
#
# -msimd128 lets the compiler use the 128-bit vector instructions that every
# current browser runs: the plain forms of the byte scans, written with the
# compiler's 16-byte vector type, become those instructions.  -msse2 on top
# makes emscripten turn the few SSE2 steps that remain (the search for the
# k-th match of a pattern) into them too (README, "Speed in the browser").
# The scans' 256-bit forms are for x86 processors only and are not built here.
add_compile_options(-msimd128 -msse2)
# Only the libraries the module links are built: no tests (they run natively
# and through node, tests/engine), no PNG writer.
set(LANDLOOM_TESTS OFF CACHE BOOL "" FORCE)
set(LANDLOOM_VIEWER OFF CACHE BOOL "" FORCE)
