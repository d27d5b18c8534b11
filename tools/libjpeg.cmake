# libjpeg (the version-62 API) from Debian's libjpeg-turbo source package,
# cross-built once as a static library with our toolchain and kept in the
# build folder. tools/setup.sh enables the source lists it is fetched from.
set(KESTR_JPEG_DIR ${CMAKE_BINARY_DIR}/third_party/libjpeg)
set(KESTR_JPEG_LIB ${KESTR_JPEG_DIR}/lib/libjpeg.a)

if(NOT EXISTS ${KESTR_JPEG_LIB})
  message(STATUS "Building libjpeg from Debian's libjpeg-turbo source")
  set(src ${KESTR_JPEG_DIR}/src)
  file(REMOVE_RECURSE ${src} ${KESTR_JPEG_DIR}/build)
  file(MAKE_DIRECTORY ${src})
  execute_process(COMMAND apt-get source libjpeg-turbo
    WORKING_DIRECTORY ${src} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  file(GLOB tree LIST_DIRECTORIES true ${src}/libjpeg-turbo-*)
  list(FILTER tree EXCLUDE REGEX "\\.(gz|xz|bz2|dsc)$")
  if(NOT rc EQUAL 0 OR NOT tree)
    message(FATAL_ERROR "Could not fetch Debian's libjpeg-turbo source (run tools/setup.sh, which enables the "
                        "source lists; dpkg-dev must be installed):\n${err}")
  endif()
  list(GET tree 0 tree)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${KESTR_JPEG_DIR}/build
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${KESTR_JPEG_DIR}/install
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
      -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${KESTR_JPEG_DIR}/build --target jpeg-static -j 8
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Cross-building libjpeg-turbo failed:\n${err}")
  endif()
  file(MAKE_DIRECTORY ${KESTR_JPEG_DIR}/include ${KESTR_JPEG_DIR}/lib)
  file(COPY ${tree}/jpeglib.h ${tree}/jmorecfg.h ${tree}/jerror.h ${KESTR_JPEG_DIR}/build/jconfig.h
    DESTINATION ${KESTR_JPEG_DIR}/include)
  # The library last: its presence marks a finished build.
  file(COPY ${KESTR_JPEG_DIR}/build/libjpeg.a DESTINATION ${KESTR_JPEG_DIR}/lib)
endif()

add_library(jpeg STATIC IMPORTED)
set_target_properties(jpeg PROPERTIES
  IMPORTED_LOCATION ${KESTR_JPEG_LIB}
  INTERFACE_INCLUDE_DIRECTORIES ${KESTR_JPEG_DIR}/include)
