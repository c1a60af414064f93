# make run: set up, build and start the program. make test: set up, build and run every test.
JOBS ?= $(shell nproc)
CMAKE_COMMON = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: setup debug release run test bench clean

setup:
	@bash tools/setup

debug: setup
	@cmake -S . -B build/debug $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DTAMBERLINE_SANITIZE=ON -DTAMBERLINE_TESTS=ON >/dev/null
	@cmake --build build/debug -j $(JOBS)

release: setup
	@cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" \
	  -DTAMBERLINE_TESTS=OFF -DTAMBERLINE_BENCH=ON >/dev/null
	@cmake --build build/release -j $(JOBS)

run: release
	./build/release/tamberline

test: debug release
	@bash tools/run-tests

bench: release
	@bash tools/run-bench

clean:
	rm -rf build
