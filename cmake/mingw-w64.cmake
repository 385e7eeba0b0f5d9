# Cross-building for 64-bit Windows with Debian's mingw-w64 (the "windows" preset).
# The POSIX-threads flavour of the compilers: the standard library's std::thread and
# std::mutex need it. Everything links statically (the C and C++ runtimes, winpthreads and
# the libraries of scripts/windows-deps.sh), so each .exe runs without a DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-ar CACHE FILEPATH "the archiver")
set(CMAKE_RANLIB ${mingw_triplet}-ranlib CACHE FILEPATH "the archive indexer")

# The libraries scripts/windows-deps.sh builds, beside Debian's own mingw-w64 files (zlib).
if(DEFINED ENV{TILE_EDITOR_WINDOWS_PREFIX})
  set(TILE_EDITOR_WINDOWS_PREFIX "$ENV{TILE_EDITOR_WINDOWS_PREFIX}")
elseif(NOT TILE_EDITOR_WINDOWS_PREFIX)
  get_filename_component(TILE_EDITOR_WINDOWS_PREFIX
                         "${CMAKE_CURRENT_LIST_DIR}/../.cache/windows-prefix" ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH "${TILE_EDITOR_WINDOWS_PREFIX}" /usr/${mingw_triplet})
set(CMAKE_PREFIX_PATH "${TILE_EDITOR_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's zlib for mingw-w64 has both an import library and a static one: take the static.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
