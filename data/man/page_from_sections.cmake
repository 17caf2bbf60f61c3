# cmake -DPROGRAM=NAME -DVERSION=X.Y.Z -DOUTPUT=FILE -DSECTIONS="A.h2m;B.h2m" -P page_from_sections.cmake
# Writes the manual page of a program without --help from help2man's include
# files alone: each "[SECTION]" line starts a section, the rest is roff.
foreach(variable PROGRAM VERSION OUTPUT SECTIONS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "page_from_sections.cmake needs -D${variable}=...")
  endif()
endforeach()

string(TOUPPER "${PROGRAM}" title)
# The month of the release, as help2man writes it (SOURCE_DATE_EPOCH when set).
string(TIMESTAMP date "%B %Y" UTC)
set(page ".TH ${title} \"1\" \"${date}\" \"${PROGRAM} ${VERSION}\" \"User Commands\"\n")
foreach(sections_file IN LISTS SECTIONS)
  file(READ "${sections_file}" text)
  # "[=SECTION]" and "[>SECTION]" too, as help2man reads them; a heading in
  # quotes only when it has a space, as help2man writes them.
  string(REGEX REPLACE "(^|\n)\\[[<=>]?([A-Z]+)\\]\n" "\\1.SH \\2\n" text "${text}")
  string(REGEX REPLACE "(^|\n)\\[[<=>]?([A-Z ]+)\\]\n" "\\1.SH \"\\2\"\n" text "${text}")
  string(APPEND page "${text}")
endforeach()
file(WRITE "${OUTPUT}" "${page}")
