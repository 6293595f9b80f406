# Convenience targets; the build itself is CMake.
#   make run    build the programs and generate a map from landloom.ini (into run/)
#   make test   build and run every test
BUILD ?= build
BUILD32 ?= build-m32
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SEED ?=
PRESET ?=
# The builds CMake runs through make print no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

# Configures the build directory $(1) with the CMake options $(2), once the
# Debian packages those options need are there (tools/build-packages.txt,
# the one list for every target).
configure = tools/ensure-deps.sh $(2) && cmake -S . -B $(1) $(2) >/dev/null

.PHONY: all build run test test32 windows test-windows sanitize coverage literal-reach bench bench-baseline bench-pick fuzz fuzz-ci install-check golden clean wasm bench-wasm workbench bench-workbench

all: build

build:
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release)
	@cmake --build $(BUILD) -j$(JOBS)

# Builds only the programs it runs, reads the top-level landloom.ini (not a
# copy), or the preset PRESET, and writes into run/.
run:
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release)
	@cmake --build $(BUILD) -j$(JOBS) --target landloom landloom-view landloom-pick landloom-hint
	@tools/run.sh $(BUILD) "$(SEED)" "$(PRESET)"

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test32:
	@$(call configure,$(BUILD32),-DCMAKE_BUILD_TYPE=Release -DLANDLOOM_M32=ON)
	@cmake --build $(BUILD32) -j$(JOBS)
	@cd $(BUILD32) && ctest --output-on-failure -j$(JOBS)

# Windows: landloom.exe for 64-bit and 32-bit x86 (build-win64, build-win32)
# and the package landloom-VERSION-windows.zip; test-windows runs the golden
# cases and the file tests through both under wine.
windows:
	@tools/ensure-deps.sh -DLANDLOOM_WINDOWS_ARCH=x86_64 -DLANDLOOM_WINDOWS_ARCH=i686
	@tools/windows.sh $(JOBS) $(WASM_BUILD)

test-windows: windows
	@tests/windows/run.sh build-win64/landloom.exe build-win32/landloom.exe

# AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite, then every map
# type at every size for seeds 1 to $(SWEEP_SEEDS).
SWEEP_SEEDS ?= 20
sanitize:
	@$(call configure,build-asan,-DCMAKE_BUILD_TYPE=Debug -DLANDLOOM_SANITIZE=ON)
	@cmake --build build-asan -j$(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS) -E golden
	@tools/sweep.sh build-asan/landloom 1 $(SWEEP_SEEDS) $(JOBS)

# Line coverage (gcov) of the whole suite but the golden runs and the runs
# whose failing allocations or file-size limits would spoil the counts files:
# lines executed per source file, and the lines no test executed, in
# build-coverage/coverage.txt; then the check that every "Literal form:" line
# names tests that reach its code.
coverage:
	@$(call configure,build-coverage,-DCMAKE_BUILD_TYPE=Debug -DLANDLOOM_COVERAGE=ON)
	@cmake --build build-coverage -j$(JOBS)
	@find build-coverage -name '*.gcda' -delete
	@cd build-coverage && ctest -j$(JOBS) -E 'golden|OutOfMemory|FullyWritten|FailedOrInterruptedWrite|FailedWrite|DeviceIsWritten' >/dev/null || true
	@tools/coverage-summary.sh build-coverage
	@tools/check-literal-forms.sh --reach build-coverage $(JOBS)

# The literal-form check alone: only the test programs it runs, with coverage.
literal-reach:
	@$(call configure,build-coverage,-DCMAKE_BUILD_TYPE=Debug -DLANDLOOM_COVERAGE=ON)
	@cmake --build build-coverage -j$(JOBS) --target test_world test_shapes test_rivers test_positions test_maptypes
	@tools/check-literal-forms.sh --reach build-coverage $(JOBS)

# Whole-run timings of every map type at every size (Google Benchmark).
bench:
	@$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DLANDLOOM_BENCH=ON -DLANDLOOM_TESTS=OFF)
	@cmake --build build-bench -j$(JOBS)
	@build-bench/landloom-bench $(BENCH_ARGS)

# The same, side by side with the first (literal) implementation of the
# generator, built from commit $(BASELINE) (one run per baseline case: it is slow).
BASELINE ?= e78c699
bench-baseline:
	@rm -rf build-baseline-src && mkdir -p build-baseline-src && git archive $(BASELINE) | tar -x -C build-baseline-src
	@tools/ensure-deps.sh -DCMAKE_BUILD_TYPE=Release -DLANDLOOM_TESTS=OFF -DLANDLOOM_VIEWER=OFF
	@cmake -S build-baseline-src -B build-baseline -DCMAKE_BUILD_TYPE=Release -DLANDLOOM_TESTS=OFF -DLANDLOOM_VIEWER=OFF >/dev/null
	@cmake --build build-baseline --target landloom -j$(JOBS)
	@$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DLANDLOOM_BENCH=ON -DLANDLOOM_TESTS=OFF)
	@cmake --build build-bench -j$(JOBS)
	@LANDLOOM_BASELINE_EXE=$(CURDIR)/build-baseline/landloom build-bench/landloom-bench $(BENCH_ARGS)

# Throughput of landloom-pick against the picker of commit $(PICK_BASELINE),
# PICK_SEEDS seeds of every finishing map type's medium preset (map size 100),
# the two run in turn PICK_REPEATS times; PICK_WHOLE=--whole times the whole
# seed space instead.
PICK_BASELINE ?= 6c77913
PICK_SEEDS ?= 5000
PICK_REPEATS ?= 5
PICK_WHOLE ?=
bench-pick: build
	@rm -rf build-pick-baseline-src && mkdir -p build-pick-baseline-src && git archive $(PICK_BASELINE) | tar -x -C build-pick-baseline-src
	@tools/ensure-deps.sh -DCMAKE_BUILD_TYPE=Release -DLANDLOOM_TESTS=OFF
	@cmake -S build-pick-baseline-src -B build-pick-baseline -DCMAKE_BUILD_TYPE=Release -DLANDLOOM_TESTS=OFF >/dev/null
	@cmake --build build-pick-baseline --target landloom landloom-pick -j$(JOBS)
	@$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DLANDLOOM_BENCH=ON -DLANDLOOM_TESTS=OFF)
	@cmake --build build-bench --target landloom-generation-time -j$(JOBS)
	@bench/pick_throughput.sh $(BUILD) build-pick-baseline build-bench/landloom-generation-time $(PICK_SEEDS) $(PICK_REPEATS) $(PICK_WHOLE)
# The engine for the browser: build-wasm/landloom-engine.js, one ES module
# holding the generator compiled to WebAssembly (README: "The engine in the
# browser").
WASM_BUILD ?= build-wasm
wasm:
	@tools/ensure-deps.sh -DLANDLOOM_WASM=ON
	@emcmake cmake -S . -B $(WASM_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WASM_BUILD) -j$(JOBS)

# Time per map of the engine in node and in Chromium beside the native
# process and the native generation alone (every map type at sizes 35, 100
# and 230; BENCH_WASM_RUNS maps each).
BENCH_WASM_RUNS ?= 25
bench-wasm: wasm build
	@cmake --build $(BUILD) --target landloom-native-timer -j$(JOBS) >/dev/null
	@node bench/wasm/bench.mjs $(WASM_BUILD)/landloom-engine.js . $(BUILD) $(BENCH_WASM_RUNS)

# The workbench: one self-contained page (build-wasm/landloom-workbench.html)
# holding the engine, landloom-view's map view, the sample and the presets.
# Its last line of output is the page's path.
workbench: wasm
	@node src/workbench/build_page.mjs $(WASM_BUILD)/landloom-workbench.html --engine $(WASM_BUILD)/landloom-engine.js \
	  --viewer-page src/viewer/page --sample landloom.ini --presets presets
	@echo "$(CURDIR)/$(WASM_BUILD)/landloom-workbench.html"

# How fast the workbench answers in headless Chromium: a key change to the
# redrawn map at size 230, and "fairest of 1-200" beside landloom-pick.
bench-workbench: workbench build
	@node bench/workbench/bench.mjs $(WASM_BUILD)/landloom-workbench.html $(BUILD)/landloom-pick

# Coverage-guided fuzzing of the configuration reader, the command line and
# the viewer (clang's libFuzzer): FUZZ_SECONDS per target, findings land in fuzz/findings/.
FUZZ_SECONDS ?= 600
fuzz:
	@tools/fuzz.sh $(FUZZ_SECONDS)
fuzz-ci:
	@tools/fuzz.sh 60

# Installs into a temporary prefix and builds the .deb.
install-check: build
	@tools/install-check.sh $(BUILD)

# Rewrites the golden results after a deliberate change of behaviour.
golden: build
	@tools/golden.sh make $(BUILD)/landloom tests/golden/golden.txt

clean:
	rm -rf $(BUILD) $(BUILD32) $(WASM_BUILD) build-win64 build-win32 landloom-*-windows.zip build-asan build-bench build-baseline build-baseline-src build-pick-baseline build-pick-baseline-src build-fuzz run
