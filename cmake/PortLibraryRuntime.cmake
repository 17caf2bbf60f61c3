# The port library is loaded by name at run time, never linked. A program that
# uses the binding finds it through its RUNPATH: the build tree's copy while it
# runs from the build tree, ../lib once installed.
function(lpt_use_port_library target)
  add_dependencies(${target} portio)
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "$<TARGET_FILE_DIR:portio>"
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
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
