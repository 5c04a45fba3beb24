# SPDX-License-Identifier: MIT
# Cross-compiling for aarch64 with Debian's cross compiler, on the libraries
# of dpkg's foreign architecture (arm64: the -dev packages with :arm64);
# what the build runs of its own programs (the tests) runs under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
