cmake_minimum_required(VERSION 3.25)
# Writes a resource script that embeds each layout file as an RCDATA
# resource named after the root class of its layout ("object X: TClass").
# Run by the build: cmake -DOUT=file.rc -DFILES="a.dfm;b.dfm" -P layout-rc.cmake
set(content "// Generated from the layout files; do not edit.\n")
set(seen "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" header LIMIT_COUNT 1
       REGEX "^[^A-Za-z_0-9 \t/]*[ \t]*(object|inherited|inline)[ \t]+[A-Za-z_0-9]+[ \t]*:[ \t]*[A-Za-z_0-9]+")
  if(NOT header MATCHES ":[ \t]*([A-Za-z_0-9]+)")
    message(FATAL_ERROR "${file}: the layout does not begin with 'object Name: TClass'")
  endif()
  string(TOUPPER "${CMAKE_MATCH_1}" class)
  if(class IN_LIST seen)
    message(FATAL_ERROR "${file}: a second layout for ${CMAKE_MATCH_1}")
  endif()
  list(APPEND seen "${class}")
  string(APPEND content "${class} RCDATA \"${file}\"\n")
endforeach()
file(WRITE "${OUT}" "${content}")
