# Writes srtretime.pc at install time (from cmake/library.cmake), when
# CMAKE_INSTALL_PREFIX is the prefix the tree goes to.
list(GET srtretime_pc_dirs 0 libdir)
list(GET srtretime_pc_dirs 1 includedir)
foreach(kind libdir includedir)
  if(IS_ABSOLUTE "${${kind}}")
    set(srtretime_pc_${kind} "${${kind}}")
  else()
    set(srtretime_pc_${kind} "\${prefix}/${${kind}}")
  endif()
endforeach()
set(srtretime_pc_prefix "${CMAKE_INSTALL_PREFIX}")
configure_file("${srtretime_pc_in}" "${srtretime_pc_out}" @ONLY)
