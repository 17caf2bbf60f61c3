# The port library and the Python module, as installed on a headless machine
# (the clean-root test holds lptctl and the library to 1 MiB): the linker
# drops what no exported function reaches, each function and datum being in
# a section of its own, and packs the relative relocations (DT_RELR, glibc
# 2.36), which make up nearly all of them. In the emulated machine neither
# changed the time a program takes to load them (docs/python.md).
function(lpt_compact_objects)
  if(NOT LPT_SANITIZE)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    endforeach()
  endif()
endfunction()

function(lpt_compact_link target)
  if(NOT LPT_SANITIZE)
    target_link_options(${target} PRIVATE "LINKER:--gc-sections" "LINKER:-z,pack-relative-relocs")
  endif()
endfunction()
