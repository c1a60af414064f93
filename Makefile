# make run: set up, build and start the program. make test: set up, build and run every test.
JOBS ?= $(shell nproc)
CMAKE_COMMON = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# The programs a user runs; the end-to-end tests drive these release builds too.
PROGRAMS = tamberline tamberline-serve tamberline-render

.PHONY: setup debug release run test bench stock clean

setup:
	@bash tools/setup

debug: setup
	@cmake -S . -B build/debug $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DTAMBERLINE_SANITIZE=ON -DTAMBERLINE_TESTS=ON >/dev/null
	@cmake --build build/debug -j $(JOBS)

# The benchmarks are configured here but built only by `make bench`.
release: setup
	@cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" \
	  -DTAMBERLINE_TESTS=OFF -DTAMBERLINE_BENCH=ON >/dev/null
	@cmake --build build/release -j $(JOBS) --target $(PROGRAMS)

# The whole tree as a packager builds it: CMake's own Release flags (-O3), warnings as errors.
stock: setup
	@cmake -S . -B build/stock -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/stock -j $(JOBS)

run: release
	./build/release/tamberline

test: debug release stock
	@bash tools/run-tests

bench: release
	@cmake --build build/release -j $(JOBS) --target tamberline_bench tamberline_latency_bench tamberline-probed
	@bash tools/run-bench

clean:
	rm -rf build
