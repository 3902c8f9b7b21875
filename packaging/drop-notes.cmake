# Run by CPack between the staging install and the packing (CPACK_PRE_BUILD_SCRIPTS).
# CPack's strip leaves the compilers' notes behind; Debian's own packages drop
# them, as dh_strip does, and so do ours.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(programs ${staged})
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
if(NOT programs)
  message(FATAL_ERROR "drop-notes: no program staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${programs})
  execute_process(
    COMMAND ${CPACK_KETRA_STRIP} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
