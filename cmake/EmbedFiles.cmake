# Writes a C++ source that holds files as byte arrays.
# cmake -DOUTPUT=out.cpp -DNAMESPACE=ns -DFILES="a.png;b.png" -P EmbedFiles.cmake
set(content "// Generated from the files named below; do not edit.\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\n")
set(index 0)
set(table "")
foreach(file IN LISTS FILES)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR bytes "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  get_filename_component(name "${file}" NAME)
  string(APPEND content "// ${name}\nstatic const unsigned char data${index}[] = {${hex}};\n")
  string(APPEND table "    {data${index}, ${bytes}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND content "\nstruct EmbeddedFile\n{\n    const unsigned char* data;\n    size_t size;\n};\n"
       "extern const EmbeddedFile kFiles[] = {\n${table}};\nextern const size_t kFileCount = ${index};\n\n}\n")
file(WRITE "${OUTPUT}.new" "${content}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
