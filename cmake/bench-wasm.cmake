# make bench-wasm: the native timer that the engine's times are set beside
# (bench/wasm/native_timer.cpp).  Not part of the default build.
add_executable(landloom-native-timer EXCLUDE_FROM_ALL bench/wasm/native_timer.cpp)
target_link_libraries(landloom-native-timer PRIVATE ll_driver)
add_dependencies(landloom-native-timer landloom)
