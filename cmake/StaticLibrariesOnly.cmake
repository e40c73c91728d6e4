# Included right after project() (CMAKE_PROJECT_INCLUDE): CMake's
# Windows-GNU platform file sets the library suffixes after the toolchain
# file has been read, so find_library would otherwise prefer import
# libraries (.dll.a) and the programs would need those DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_FIND_LIBRARY_PREFIXES lib "")
