# Third-party libraries: wxWidgets, PoDoFo 0.9.x, OpenSSL and (outside
# Windows) libunistring for Unicode normalisation.

if(WIN32)
  # The Windows programs carry every third-party library inside.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
# EVP_MD_fetch, OSSL_PROVIDER and the legacy provider are OpenSSL 3 calls.
find_package(OpenSSL 3.0 REQUIRED)
find_package(ZLIB REQUIRED)

# PoDoFo: Debian ships a pkg-config file; elsewhere (vcpkg on Windows)
# point CMAKE_PREFIX_PATH at the installation.
# HESLOVNA_PODOFO_PREFIX picks one installation instead, such as the
# ThreadSanitizer build of scripts/build-podofo-tsan.sh.
set(HESLOVNA_PODOFO_PREFIX "" CACHE PATH "PoDoFo installation to use instead of the system's")
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND AND NOT HESLOVNA_PODOFO_PREFIX)
  pkg_check_modules(PODOFO IMPORTED_TARGET libpodofo)
endif()
add_library(heslovna_podofo INTERFACE)
if(HESLOVNA_PODOFO_PREFIX)
  find_path(PODOFO_INCLUDE_DIR podofo/podofo.h PATHS ${HESLOVNA_PODOFO_PREFIX}/include NO_DEFAULT_PATH REQUIRED)
  find_library(PODOFO_LIBRARY NAMES podofo PATHS ${HESLOVNA_PODOFO_PREFIX}/lib ${HESLOVNA_PODOFO_PREFIX}/lib64
               NO_DEFAULT_PATH REQUIRED)
  target_include_directories(heslovna_podofo SYSTEM INTERFACE ${PODOFO_INCLUDE_DIR})
  target_link_libraries(heslovna_podofo INTERFACE ${PODOFO_LIBRARY})
elseif(TARGET PkgConfig::PODOFO)
  target_link_libraries(heslovna_podofo INTERFACE PkgConfig::PODOFO)
else()
  find_path(PODOFO_INCLUDE_DIR podofo/podofo.h REQUIRED)
  find_library(PODOFO_LIBRARY NAMES podofo REQUIRED)
  target_include_directories(heslovna_podofo SYSTEM INTERFACE ${PODOFO_INCLUDE_DIR})
  target_link_libraries(heslovna_podofo INTERFACE ${PODOFO_LIBRARY})
  if(WIN32)
    # A static PoDoFo: its headers must not expect a DLL, and the libraries
    # it uses itself (Debian's source adds libunistring) come along.
    find_package(Freetype REQUIRED)
    find_library(PODOFO_UNISTRING_LIBRARY NAMES unistring REQUIRED)
    target_compile_definitions(heslovna_podofo INTERFACE PODOFO_STATIC)
    target_link_libraries(heslovna_podofo INTERFACE Freetype::Freetype heslovna_idn ${PODOFO_UNISTRING_LIBRARY}
                          OpenSSL::Crypto ZLIB::ZLIB)
  endif()
endif()

# libidn's SASLprep prepares AES-256 passwords exactly as PoDoFo does when
# it opens a file.
find_path(IDN_INCLUDE_DIR stringprep.h REQUIRED)
find_library(IDN_LIBRARY NAMES idn libidn REQUIRED)
add_library(heslovna_idn INTERFACE)
target_include_directories(heslovna_idn SYSTEM INTERFACE ${IDN_INCLUDE_DIR})
target_link_libraries(heslovna_idn INTERFACE ${IDN_LIBRARY})

add_library(heslovna_unicode INTERFACE)
if(WIN32)
  # NormalizeString and BCryptGenRandom come with the system.
  target_link_libraries(heslovna_unicode INTERFACE normaliz bcrypt)
else()
  find_path(UNISTRING_INCLUDE_DIR uninorm.h REQUIRED)
  find_library(UNISTRING_LIBRARY NAMES unistring REQUIRED)
  target_include_directories(heslovna_unicode SYSTEM INTERFACE ${UNISTRING_INCLUDE_DIR})
  target_link_libraries(heslovna_unicode INTERFACE ${UNISTRING_LIBRARY})
endif()

# wxWidgets as an imported-style interface target.
add_library(heslovna_wx INTERFACE)
target_include_directories(heslovna_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(heslovna_wx INTERFACE ${wxWidgets_DEFINITIONS}
                           $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
target_compile_options(heslovna_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(heslovna_wx INTERFACE ${wxWidgets_LIBRARIES})
