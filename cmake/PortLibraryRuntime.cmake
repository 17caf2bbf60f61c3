# The port library is loaded by name at run time, never linked. A program that
# uses the binding finds it through its RUNPATH while it runs from the build
# tree (the build tree's copy) or from a prefix of its own (../lib). Installed
# into the system's library folder, as the Debian packages do, the loader
# finds it there and the programs carry no RUNPATH.
get_filename_component(lpt_install_libdir "${CMAKE_INSTALL_FULL_LIBDIR}" ABSOLUTE)
if(lpt_install_libdir IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
  set(LPT_PORT_LIBRARY_INSTALL_RPATH "")
else()
  set(LPT_PORT_LIBRARY_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

function(lpt_use_port_library target)
  add_dependencies(${target} portio)
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "$<TARGET_FILE_DIR:portio>"
    INSTALL_RPATH "${LPT_PORT_LIBRARY_INSTALL_RPATH}")
  if(LPT_SANITIZE)
    # The sanitizers intercept dlopen, so the loader sees their runtime as the
    # caller and never looks at our DT_RUNPATH; the executable's DT_RPATH is
    # searched whoever calls.
    target_link_options(${target} PRIVATE "LINKER:--disable-new-dtags")
  else()
    # Debian's linker already writes DT_RUNPATH; say so for other toolchains.
    target_link_options(${target} PRIVATE "LINKER:--enable-new-dtags")
  endif()
endfunction()
