# Layout files become RCDATA resources named after their form class, compiled
# into the executables that read them.
enable_language(RC)

# Files the build makes for layouts to embed ({@name}, see layout-rc.cmake),
# and the targets that make them; tools/skin/skin.cmake adds the skin package.
set(KESTR_LAYOUT_DATA_DIR ${CMAKE_BINARY_DIR}/layoutdata)
set(KESTR_LAYOUT_DATA "")
set(KESTR_LAYOUT_DATA_TARGETS "")

# kestr_layout_resources(target file...)
function(kestr_layout_resources target)
  if(NOT ARGN)
    return()
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_layouts.rc)
  add_custom_command(OUTPUT ${rc}
    COMMAND ${CMAKE_COMMAND} -DOUT=${rc} "-DFILES=${ARGN}" -DDATA=${KESTR_LAYOUT_DATA_DIR}
      -P ${PROJECT_SOURCE_DIR}/tools/layout-rc.cmake
    DEPENDS ${ARGN} ${KESTR_LAYOUT_DATA} ${PROJECT_SOURCE_DIR}/tools/layout-rc.cmake
    COMMENT "Layout resources of ${target}"
    VERBATIM)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ARGN}")
  target_sources(${target} PRIVATE ${rc})
  if(KESTR_LAYOUT_DATA_TARGETS)
    add_dependencies(${target} ${KESTR_LAYOUT_DATA_TARGETS})
  endif()
endfunction()

file(GLOB KESTR_APP_LAYOUTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/forms/*.kform)
