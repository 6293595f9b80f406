# Convenience targets; the build itself is CMake.
#   make run    build and generate a map from the sample configuration (in run/)
#   make test   build and run every test
BUILD ?= build
BUILD32 ?= build-m32
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SEED ?=

.PHONY: all build run test test32 clean

all: build

build:
	@tools/ensure-deps.sh --extra libpng-dev
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@mkdir -p run
	@cp landloom.ini run/landloom.ini
	@cd run && ../$(BUILD)/landloom -i landloom.ini $(if $(SEED),-$(SEED),); status=$$?; \
	  echo "map:       $(CURDIR)/run/landloom.tavu map (debug map on failure: $(CURDIR)/run/debug.tavu map)"; \
	  echo "run log:   $(CURDIR)/run/landloom.log"; exit $$status

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test32:
	@tools/ensure-deps.sh --m32
	@cmake -S . -B $(BUILD32) -DCMAKE_BUILD_TYPE=Release -DLANDLOOM_M32=ON >/dev/null
	@cmake --build $(BUILD32) -j$(JOBS)
	@cd $(BUILD32) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD32) run
