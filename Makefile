# SPDX-License-Identifier: MIT
# Thin wrapper over the CMake presets.
BUILD_PKGS := cmake ninja-build g++ libgtest-dev libbenchmark-dev libncurses-dev
TEST_PKGS  := $(BUILD_PKGS) pkg-config libvterm-dev ncurses-term tmux screen clang libclang-rt-14-dev \
              xvfb xterm rxvt-unicode mlterm x11-apps x11-utils netpbm

.PHONY: all test fuzz demo bench install format clean

all:
	@tools/ensure-packages $(BUILD_PKGS)
	cmake --preset release >/dev/null
	cmake --build --preset release

test:
	@tools/ensure-packages $(TEST_PKGS)
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	ctest --preset fuzz

# The fuzz targets for FUZZ_SECONDS each (60 by default), and the record
# write killed at random moments 1,000 times.
FUZZ_SECONDS ?= 60
fuzz:
	@tools/ensure-packages $(TEST_PKGS)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize --target record_test
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/run-fuzz

# The program, its man page and the window library's package under PREFIX.
PREFIX ?= /usr/local
install: all
	cmake --install build --prefix $(PREFIX)

demo: all
	tools/run-demo

bench: all
	tools/run-bench

# The house style (.clang-format) applied to every source file.
format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-sanitize build-fuzz
