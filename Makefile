# SPDX-License-Identifier: MIT
# Thin wrapper over the CMake presets. `make` and `make install` build as a
# packager would and install nothing else; `make test`, `make demo`,
# `make bench` and `make fuzz` install the Debian packages they need on a
# fresh machine (as root).
BUILD_PKGS := cmake ninja-build g++ libncurses-dev libattr1-dev libacl1-dev
TEST_PKGS  := $(BUILD_PKGS) libgtest-dev libbenchmark-dev pkg-config libvterm-dev ncurses-term tmux screen \
              clang libclang-rt-14-dev mandoc dpkg-dev xvfb xterm xdotool rxvt-unicode mlterm stterm x11-apps x11-utils netpbm \
              build-essential debhelper lintian abigail-tools \
              putty putty-tools openssh-server qemu-system-x86 linux-image-amd64 busybox-static cpio \
              nfs-kernel-server nfs-common rpcbind samba cifs-utils \
              g++-11 clang-13
# The oldest g++ and clang Debian builds with (bookworm's g++-11 and
# clang-13): the tests built with each, and the unit tests run.
OLDEST_COMPILERS := g++-11 clang-13
# make cross: cross compilers, qemu-user and the libraries of each
# architecture (added to dpkg's as foreign ones).
CROSS_PKGS := $(BUILD_PKGS) dpkg-dev g++-i686-linux-gnu g++-aarch64-linux-gnu qemu-user \
              libncurses-dev:i386 libattr1-dev:i386 libacl1-dev:i386 \
              libncurses-dev:arm64 libattr1-dev:arm64 libacl1-dev:arm64 libgtest-dev:arm64 libbenchmark-dev:arm64 \
              libvterm-dev:arm64

.PHONY: all test cross fuzz demo bench install format clean

all:
	@tools/check-build-tools
	cmake --preset release >/dev/null
	cmake --build --preset release

test:
	@tools/ensure-packages $(TEST_PKGS)
	tools/run-tests $(OLDEST_COMPILERS)

# Other architectures (tools/run-cross): the i386 library's exports against
# the symbols file of a Debian package, and the arm64 tree with its unit
# tests under qemu-user.
cross:
	@tools/ensure-packages $(CROSS_PKGS)
	tools/run-cross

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
	rm -rf build build-bench build-sanitize build-fuzz $(addprefix build-,$(OLDEST_COMPILERS)) build-cross
