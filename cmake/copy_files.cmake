# zabs_copy_files(OUTPUTS DESTINATION FILE...): rules that copy each FILE
# (relative to the current source folder) to the same name under
# DESTINATION whenever it changes; appends the copies to the list OUTPUTS,
# for a target to depend on. One rule per file, so that a parallel build
# never runs two copies into one folder at once on the same file.
function(zabs_copy_files outputs destination)
  set(copies ${${outputs}})
  foreach(file ${ARGN})
    add_custom_command(OUTPUT ${destination}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${destination}/${file}
      DEPENDS ${file})
    list(APPEND copies ${destination}/${file})
  endforeach()
  set(${outputs} ${copies} PARENT_SCOPE)
endfunction()
