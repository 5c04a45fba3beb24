# SPDX-License-Identifier: MIT
# Cross-compiling for i686 with Debian's cross compiler, on the libraries of
# dpkg's foreign architecture (i386: the -dev packages with :i386); what the
# build runs of its own programs (the tests) runs under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/i686-linux-gnu)
