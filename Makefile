# Thin wrapper over the CMake presets.
BUILD_PKGS := cmake ninja-build g++ libgtest-dev libbenchmark-dev
TEST_PKGS  := $(BUILD_PKGS) libvterm-dev tmux

.PHONY: all test demo bench clean

all:
	@tools/ensure-packages $(BUILD_PKGS)
	cmake --preset release >/dev/null
	cmake --build --preset release

test:
	@tools/ensure-packages $(TEST_PKGS)
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize

demo: all
	tools/run-demo

bench: all
	tools/run-bench

clean:
	rm -rf build build-sanitize
