# Puts the program inside the page: index.html with its script inlined, and nothing else it
# would fetch (the preload of the program's code, the page's scripts, which this program
# carries inside), so that the one file works from disk.
#   cmake -DPAGE=index.html -DPROGRAM=tile-editor.js -DOUTPUT=tile-editor.html -P single_file.cmake
# PROGRAM is a script with the program's code inside (-sSINGLE_FILE). What index.html names
# beside it must all be gone from the result; when index.html names them in another way
# than this script expects, the build fails here instead of making a page that fetches.

cmake_minimum_required(VERSION 3.21)

file(READ "${PAGE}" page)
file(READ "${PROGRAM}" program)

# The program's script as the page loads it, and the preload of its code (with the comment
# that says why, when there is one): the one becomes the script itself, the other goes.
# (Its attributes go with the tag: async and defer mean nothing to a script in the page.)
string(REGEX MATCH "<script [^>]*src=\"tile-editor\\.js\"[^>]*></script>" script_tag "${page}")
if(script_tag STREQUAL "")
  message(FATAL_ERROR "${PAGE}: no <script src=\"tile-editor.js\"> to put the program in")
endif()
string(REGEX REPLACE "<!--[^\n]*-->\n<link [^>]*tile-editor\\.wasm[^>]*>\n" "" page "${page}")
string(REGEX REPLACE "<link [^>]*tile-editor\\.wasm[^>]*>\n" "" page "${page}")
# The page's own scripts, which the served page loads as page.js, are inside the program.
string(REGEX REPLACE "<script [^>]*src=\"page\\.js\"[^>]*></script>\n" "" page "${page}")

# Inside a script element the HTML parser ends the script at "</script" and changes its
# rules after "<!--"; the program's text has neither (in any case), or the page would break.
string(TOLOWER "${program}" lower)
foreach(sequence "</script" "<!--")
  string(FIND "${lower}" "${sequence}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} holds ${sequence}, which cannot stand inside a page")
  endif()
endforeach()

string(REPLACE "${script_tag}" "{{program}}" page "${page}")
foreach(name tile-editor.js tile-editor.wasm page.js)
  string(FIND "${page}" "${name}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${PAGE} still names ${name} for the one-file page")
  endif()
endforeach()
string(REPLACE "{{program}}" "<script>\n${program}</script>" page "${page}")

file(WRITE "${OUTPUT}" "${page}")
