# Windows resources for a program: version information, manifest and, for
# the window program, the icon Explorer, the taskbar and Alt-Tab show plus
# wxWidgets' own resources.
#
#   heslovna_windows_resources(TARGET DESCRIPTION text MANIFEST file [ICON] [WX])

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(HESLOVNA_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(HESLOVNA_FILE_VERSION "${PROJECT_VERSION}.0")
# The resource scripts are UTF-8 (Czech descriptions).
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} --codepage=65001")

function(heslovna_windows_resources target)
  cmake_parse_arguments(RES "ICON;WX" "DESCRIPTION;MANIFEST" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(HESLOVNA_RC_INTERNAL_NAME ${target})
  set(HESLOVNA_RC_DESCRIPTION ${RES_DESCRIPTION})
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/version.rc.in ${dir}/version.rc @ONLY)
  configure_file(${RES_MANIFEST} ${dir}/${target}.manifest @ONLY)

  set(lines "#include \"${dir}/version.rc\"\n"
            "1 24 \"${dir}/${target}.manifest\"\n")
  set(depends ${dir}/version.rc ${dir}/${target}.manifest)
  if(RES_ICON)
    set(pngs)
    foreach(size 16 32 48 64 128 256)
      list(APPEND pngs ${PROJECT_SOURCE_DIR}/data/icons/cz.heslovna.Heslovna-${size}.png)
    endforeach()
    add_custom_command(OUTPUT ${dir}/heslovna.ico
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/make_ico.py ${dir}/heslovna.ico ${pngs}
      DEPENDS ${pngs} ${PROJECT_SOURCE_DIR}/cmake/make_ico.py VERBATIM)
    # Named resources come before numbered ones; Explorer shows the first icon.
    list(APPEND lines "aaaaaaaa ICON \"${dir}/heslovna.ico\"\n")
    list(APPEND depends ${dir}/heslovna.ico)
  endif()
  if(RES_WX)
    # wxWidgets' cursors and bitmaps; the manifest above replaces its own.
    list(APPEND lines "#define wxUSE_NO_MANIFEST 1\n" "#include \"wx/msw/wx.rc\"\n")
  endif()
  string(CONCAT text ${lines})
  file(CONFIGURE OUTPUT ${dir}/${target}.rc CONTENT "${text}")
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${depends}")
  # A library of its own, so that the program's C++ options never reach
  # windres; the generated icon is listed so that it is made first.
  add_library(${target}_resources OBJECT ${dir}/${target}.rc ${depends})
  if(RES_WX)
    target_include_directories(${target}_resources PRIVATE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(${target}_resources PRIVATE ${wxWidgets_DEFINITIONS})
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_resources>)
endfunction()
