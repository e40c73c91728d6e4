# Debian's hardening flags (as dpkg-buildflags gives them with
# hardening=+all) for every optimised build, on by default: the programs
# parse hostile files. The Windows build takes the subset its compiler and
# linker support, plus the PE flags for address randomisation and
# non-executable data. Sanitizer and fuzzer builds leave them out: they
# instrument the same places themselves.
option(HESLOVNA_HARDENING "Build with Debian's hardening flags (optimised builds)" ON)
if(NOT HESLOVNA_HARDENING OR HESLOVNA_SANITIZE OR HESLOVNA_SANITIZE_THREAD OR HESLOVNA_FUZZ OR MSVC)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# _FORTIFY_SOURCE needs optimisation; glibc warns without it.
set(optimised $<NOT:$<CONFIG:Debug>>)

set(compile_flags -fstack-protector-strong -fcf-protection)
if(NOT WIN32)
  # Not on Windows: mingw-w64's GCC 12 fails on it with an internal error
  # in its SEH unwind code, and Windows programs probe every page of a
  # large stack frame anyway (__chkstk), which is what the flag adds.
  list(APPEND compile_flags -fstack-clash-protection)
endif()
set(HESLOVNA_HARDENING_COMPILE_FLAGS "")
foreach(flag ${compile_flags})
  string(MAKE_C_IDENTIFIER "HESLOVNA_HAS${flag}" supported)
  # -Werror: a flag the target ignores with a warning is not supported.
  check_cxx_compiler_flag("${flag} -Werror" ${supported})
  if(${supported})
    list(APPEND HESLOVNA_HARDENING_COMPILE_FLAGS ${flag})
  endif()
endforeach()
add_compile_options(${HESLOVNA_HARDENING_COMPILE_FLAGS} $<${optimised}:-D_FORTIFY_SOURCE=2>)
if(WIN32)
  # mingw's stack protector and fortified functions live in libssp, which
  # the compiler links (statically here) when told of the flag.
  add_link_options(-fstack-protector-strong)
endif()

if(WIN32)
  set(link_flags -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
else()
  set(link_flags -Wl,-z,relro -Wl,-z,now)
endif()
foreach(flag ${link_flags})
  string(MAKE_C_IDENTIFIER "HESLOVNA_LINKS${flag}" supported)
  check_linker_flag(CXX "${flag}" ${supported})
  if(${supported})
    add_link_options(${flag})
  endif()
endforeach()
