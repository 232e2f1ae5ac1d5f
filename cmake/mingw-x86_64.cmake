# SPDX-License-Identifier: MIT
set(mingw_processor x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
