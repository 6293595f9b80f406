# The WebAssembly build (make wasm, through emcmake): the generator, the
# picker's scoring and checks and the viewer's page data in one module,
# landloom-engine.js.  Included before any target so that every library is
# compiled with the same flags.
#
# -msimd128 lets the compiler use the 128-bit vector instructions that every
# current browser runs; the generator's own code has no vector forms for
# them (see the README: they were measured and did not pay).
add_compile_options(-msimd128 -msse2)
# Only the libraries the module links are built: no tests (they run natively
# and through node, tests/engine), no PNG writer.
set(LANDLOOM_TESTS OFF CACHE BOOL "" FORCE)
set(LANDLOOM_VIEWER OFF CACHE BOOL "" FORCE)
