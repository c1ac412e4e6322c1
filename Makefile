# Entry points for users and CI. `make demo` and `make test` install what is
# missing, configure and build, then run the demo or the whole test suite.

BUILD_DIR ?= build
SANITIZE ?= OFF
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DSANITIZE=$(SANITIZE)
DEMO_DIR ?= $(BUILD_DIR)/demo

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan

.PHONY: all deps configure build web test test-sanitized test-thread-sanitized test-busy fuzz demo studio bench clean

all: build

deps:
	@tools/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR)

# The converter for a browser, in $(BUILD_DIR)/web.
web: build
	cmake --build $(BUILD_DIR) --target web

test: build web
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j2

# The whole suite again under the address and undefined-behaviour sanitizers.
test-sanitized: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DTSL5_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j2

# The test suite under the thread sanitizer: every test, whatever it is named,
# so that none that starts threads is missed. Only the suites named OnMachine
# are left out: they watch the emulator (another program) frame by frame on
# one thread of ours, and would take most of the time.
test-thread-sanitized: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHREAD_SANITIZE=ON -DTSL5_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) --target tsl5_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/tests/tsl5_tests --gtest_filter='-*OnMachine*'

# The whole suite BUSY_RUNS times in a row while stress-ng keeps every core
# busy, each run timed: the emulator tests wait on what the emulated machine
# did, never on the host's clock, so a loaded machine only makes them slower.
BUSY_RUNS ?= 3
test-busy: deps
	@tools/install-deps busy
	tools/test-busy $(BUSY_RUNS)

# Every fuzz target for FUZZ_SECONDS, built with clang's libFuzzer.
fuzz: deps
	@tools/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTSL5_FUZZ=ON \
	  -DTSL5_BUILD_TESTS=OFF -DTSL5_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR)
	tools/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

demo: build
	@tools/demo $(BUILD_DIR)/tsl5 $(DEMO_DIR)

# The studio on this machine: open the address it prints in a browser.
studio: build
	$(BUILD_DIR)/studio/tslstudio

bench: build
	$(BUILD_DIR)/bench/tsl5_bench

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
