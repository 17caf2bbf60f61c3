# Compiler warnings shared by every target of the project.
add_library(lpt_warnings INTERFACE)
target_compile_options(lpt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<BOOL:${LPT_WERROR}>:-Werror>)
