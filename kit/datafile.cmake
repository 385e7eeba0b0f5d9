# The data files' names for CMake and for the page's script, read from kit/datafile.h so
# that they cannot drift from the names the programs use. A header that no longer has
# the expected shape stops the configuration instead of giving a wrong name.
#
# Sets DATAFILE_<KIND>_NAME ("mode13h.pal") and DATAFILE_<KIND>_EXTENSION (".pal") for the
# kinds PALETTE, FONT, TILE_SET and MAP, and DATAFILE_KINDS in the order of the header's
# table of files.
set(datafile_header "${CMAKE_CURRENT_LIST_DIR}/datafile.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${datafile_header}")
file(READ "${datafile_header}" datafile_text)

set(DATAFILE_KINDS "")
string(REGEX MATCH "inline constexpr format formats\\[\\] = {([a-z_, \n]*)};" table
       "${datafile_text}")
string(REGEX MATCHALL "[a-z_]+_format" table_entries "${CMAKE_MATCH_1}")

foreach(entry IN LISTS table_entries)
  string(REGEX REPLACE "_format$" "" kind "${entry}")
  set(space "[ \t\n]*")
  string(REGEX MATCH
         "inline constexpr format ${kind}_format{${space}\"[^\"]*\",${space}([a-z_]+),${space}\"(\\.[a-z]+)\","
         found "${datafile_text}")
  set(base_array "${CMAKE_MATCH_1}")
  set(extension "${CMAKE_MATCH_2}")
  if(NOT found)
    message(FATAL_ERROR "${datafile_header}: no ${kind}_format line of the expected shape")
  endif()
  string(REGEX MATCH "inline constexpr char ${base_array}\\[\\] = \"([^\"]*)\";" found
         "${datafile_text}")
  if(NOT found)
    message(FATAL_ERROR "${datafile_header}: no ${base_array}[] of the expected shape")
  endif()
  string(TOUPPER "${kind}" upper)
  set(DATAFILE_${upper}_NAME "${CMAKE_MATCH_1}${extension}")
  set(DATAFILE_${upper}_EXTENSION "${extension}")
  list(APPEND DATAFILE_KINDS "${upper}")
endforeach()

list(LENGTH DATAFILE_KINDS datafile_count)
if(NOT datafile_count EQUAL 4)
  message(FATAL_ERROR "${datafile_header}: expected four data files in its table, found "
                      "'${DATAFILE_KINDS}'")
endif()
