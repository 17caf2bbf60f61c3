# The port library and the Python module are loaded by programs that are not
# C++ (a Python script, a C program, the window's binding): each carries the
# few parts of the C++ run-time it uses, linked in and kept out of its
# exported symbols, instead of making the program load, relocate and bind
# all of libstdc++ and libgcc_s at its start. bench/python/run_guest.sh
# measures what that costs. Sanitizer builds keep the shared run-time, which
# the sanitizers' own run-time expects.
if(LPT_SANITIZE)
  set(lpt_private_cxx_runtime_default OFF)
else()
  set(lpt_private_cxx_runtime_default ON)
endif()
option(LPT_PRIVATE_CXX_RUNTIME
  "Link the C++ run-time into the port library and the Python module" ${lpt_private_cxx_runtime_default})

function(lpt_private_cxx_runtime target)
  # Also in a build folder first made without sanitizers.
  if(LPT_PRIVATE_CXX_RUNTIME AND NOT LPT_SANITIZE)
    # --exclude-libs: the run-time's symbols stay the target's own, never
    # exported, so a program's own libstdc++ is never interposed on them.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc "LINKER:--exclude-libs,ALL")
  endif()
endfunction()
