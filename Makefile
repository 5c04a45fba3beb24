# SPDX-License-Identifier: MIT
# Thin wrapper over the CMake presets. `make` and `make install` build as a
# packager would and install nothing else; `make test`, `make demo`,
# `make bench` and `make fuzz` install the Debian packages they need on a
# fresh machine (as root).
BUILD_PKGS := cmake ninja-build g++ libncurses-dev libattr1-dev libacl1-dev
TEST_PKGS  := $(BUILD_PKGS) libgtest-dev libbenchmark-dev pkg-config libvterm-dev ncurses-term tmux screen \
              clang libclang-rt-14-dev mandoc dpkg-dev xvfb xterm xdotool rxvt-unicode mlterm stterm x11-apps x11-utils netpbm \
              build-essential debhelper lintian abigail-tools \
              putty putty-tools openssh-server qemu-system-x86 linux-image-amd64 busybox-static cpio

.PHONY: all test fuzz demo bench install format clean

all:
	@tools/check-build-tools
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

# The program, its man page and documents, and the window library's
# package under PREFIX (DESTDIR stages it).
PREFIX ?= /usr/local
install: all
	cmake --install build --prefix $(PREFIX)

demo:
	@tools/ensure-packages $(BUILD_PKGS)
	cmake --preset release -DVANT_BUILD_DEMO=ON >/dev/null
	cmake --build --preset release
	tools/run-demo

bench:
	@tools/ensure-packages $(TEST_PKGS)
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	tools/run-bench

# The house style (.clang-format) applied to every source file.
format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-bench build-sanitize build-fuzz
