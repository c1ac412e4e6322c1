# Entry points for users and CI. `make demo` and `make test` install what is
# missing, configure and build, then run the demo or the whole test suite.

BUILD_DIR ?= build
SANITIZE ?= OFF
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DSANITIZE=$(SANITIZE)
DEMO_DIR ?= $(BUILD_DIR)/demo

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@tools/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j2

demo: build
	@tools/demo $(BUILD_DIR)/tsl5 $(DEMO_DIR)

bench: build
	$(BUILD_DIR)/bench/tsl5_bench

clean:
	rm -rf $(BUILD_DIR)
