# Layout files become RCDATA resources named after their form class, compiled
# into the executables that read them.
enable_language(RC)

# kestr_layout_resources(target file...)
function(kestr_layout_resources target)
  if(NOT ARGN)
    return()
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_layouts.rc)
  add_custom_command(OUTPUT ${rc}
    COMMAND ${CMAKE_COMMAND} -DOUT=${rc} "-DFILES=${ARGN}" -P ${PROJECT_SOURCE_DIR}/tools/layout-rc.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/tools/layout-rc.cmake
    COMMENT "Layout resources of ${target}"
    VERBATIM)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ARGN}")
  target_sources(${target} PRIVATE ${rc})
endfunction()

file(GLOB KESTR_APP_LAYOUTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/forms/*.dfm)
