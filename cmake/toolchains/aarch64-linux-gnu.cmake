# SPDX-License-Identifier: MIT
# Cross-compiling for aarch64 with Debian's cross compiler, on the libraries
# of dpkg's foreign architecture (arm64: the -dev packages with :arm64);
# what the build runs of its own programs (the tests) runs under qemu-user.
# The emulator finds the loader and libraries where multiarch put them
# (libc6:arm64 comes with the -dev packages), so it gets no -L sysroot:
# under -L qemu-user maps every absolute path into the sysroot first, "/"
# included, so a walk from the root (an absolute link) ends in it, and a
# test that forks hangs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
