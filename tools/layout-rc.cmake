cmake_minimum_required(VERSION 3.25)
# Writes a resource script that embeds each layout file as an RCDATA
# resource named after the root class of its layout ("object X: TClass").
# Run by the build: cmake -DOUT=file.rc -DFILES="a.kform;b.kform" [-DDATA=dir]
#   -P layout-rc.cmake
#
# A binary value written {@name} stands for a file made by the build in the
# DATA folder, stored as streams store themselves: its u32 length, then its
# bytes (the skin package: SkinStream = {@kestr.skn}). Such a layout is
# embedded as an expanded copy beside OUT.
set(content "// Generated from the layout files; do not edit.\n")
set(seen "")
set(marker "[{][ \t]*@([A-Za-z0-9_.-]+)[ \t]*[}]")
get_filename_component(outdir "${OUT}" DIRECTORY)
get_filename_component(outname "${OUT}" NAME_WE)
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

  set(embedded "${file}")
  file(READ "${file}" text)
  if(text MATCHES "${marker}")
    while(text MATCHES "${marker}")
      set(whole "${CMAKE_MATCH_0}")
      set(data "${DATA}/${CMAKE_MATCH_1}")
      if(NOT EXISTS "${data}")
        message(FATAL_ERROR "${file}: ${whole} names no file made by the build (${data})")
      endif()
      file(SIZE "${data}" size)
      set(length "")
      foreach(shift 0 8 16 24)
        math(EXPR byte "(${size} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
        string(SUBSTRING "${byte}" 2 -1 byte)
        string(LENGTH "${byte}" digits)
        if(digits EQUAL 1)
          set(byte "0${byte}")
        endif()
        string(APPEND length "${byte}")
      endforeach()
      file(READ "${data}" hex HEX)
      string(REPEAT "[0-9a-f]" 64 line)
      string(REGEX REPLACE "${line}" "\\0\n      " hex "${length}${hex}")
      string(REPLACE "${whole}" "{\n      ${hex}}" text "${text}")
    endwhile()
    set(embedded "${outdir}/${outname}-${class}.kform")
    file(WRITE "${embedded}" "${text}")
  endif()
  string(APPEND content "${class} RCDATA \"${embedded}\"\n")
endforeach()
file(WRITE "${OUT}" "${content}")
