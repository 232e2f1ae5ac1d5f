# SPDX-License-Identifier: MIT
set(mingw_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
