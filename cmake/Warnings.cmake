# Compiler warnings shared by every target of the project; the last three
# mean something in C++ alone, so the benches' few C files do not get them.
add_library(lpt_warnings INTERFACE)
target_compile_options(lpt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual>
  $<$<BOOL:${LPT_WERROR}>:-Werror>)
