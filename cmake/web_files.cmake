# Pages as web files: landloom_embed_web_files(TARGET NAME FILES...) makes
# ${CMAKE_BINARY_DIR}/generated/NAME.h and .cpp at build time from the files
# (see cmake/embed_web_files.cmake) and adds them to TARGET.  The header
# declares one `web_file` per file (viewer/web_page.h) in namespace
# landloom::<last part of NAME>.
function(landloom_embed_web_files target name)
  get_filename_component(namespace "${name}" NAME)
  set(header ${CMAKE_BINARY_DIR}/generated/${name}.h)
  set(source ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  set(files "")
  foreach(file ${ARGN})
    list(APPEND files ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  list(JOIN files "|" file_list)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -DSOURCE=${source} -DINCLUDE=${name}.h
            -DNAMESPACE=${namespace} "-DFILES=${file_list}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_web_files.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/embed_web_files.cmake
    COMMENT "Embedding the web files of ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${source})
endfunction()
