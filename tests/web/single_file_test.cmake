# The step that puts the program inside the page (platform/web/single_file.cmake), run on
# the real index.html and on pages and programs made here: the result has the program in
# its one script and names nothing beside it; a page that loads its program in another way,
# or a program that could not stand inside a script element, stops the build.
#   cmake -DSOURCE=<tree> -DWORK=<scratch folder> -P single_file_test.cmake

cmake_minimum_required(VERSION 3.21)

set(step "${SOURCE}/platform/web/single_file.cmake")
set(index "${SOURCE}/platform/web/index.html")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${index}" index_text)

# Runs the step on PAGE_TEXT and PROGRAM_TEXT; sets `result` (0 when it made the page),
# `made` (the page it made) and `said` (what it printed).
function(run_step page_text program_text)
  file(WRITE "${WORK}/page.html" "${page_text}")
  file(WRITE "${WORK}/program.js" "${program_text}")
  file(REMOVE "${WORK}/out.html")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DPAGE=${WORK}/page.html -DPROGRAM=${WORK}/program.js
            -DOUTPUT=${WORK}/out.html -P "${step}"
    RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_QUIET)
  set(made "")
  if(EXISTS "${WORK}/out.html")
    file(READ "${WORK}/out.html" made)
  endif()
  # CMake wraps its messages at its own width: the words are read with single spaces.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  set(result "${code}" PARENT_SCOPE)
  set(made "${made}" PARENT_SCOPE)
  set(said "${err}" PARENT_SCOPE)
endfunction()

function(fail what)
  message(SEND_ERROR "${what}")
endfunction()

# The real page with a program of three statements: the program is in the page once, in a
# script element of its own where the script tag was; nothing else of the page changed but
# the preload of the code and its comment, and no name of a file beside it is left.
set(program "var a = 1;\nvar b = 'x<y';\nconsole.log(a, b);\n")
run_step("${index_text}" "${program}")
if(NOT result EQUAL 0)
  fail("the real index.html: the step failed: ${said}")
else()
  string(FIND "${made}" "<script>\n${program}</script>" at)
  if(at EQUAL -1)
    fail("the real index.html: the program is not in a script element of its own")
  endif()
  foreach(name tile-editor.js tile-editor.wasm page.js "rel=\"preload\"")
    string(FIND "${made}" "${name}" at)
    if(NOT at EQUAL -1)
      fail("the real index.html: the page still has ${name}")
    endif()
  endforeach()
  # Taking the program out again and the two lines back gives index.html, without the tag
  # of the page's scripts (they are inside the program).
  string(REGEX MATCH "<script [^>]*src=\"tile-editor\\.js\"[^>]*></script>" tag "${index_text}")
  string(REPLACE "<script>\n${program}</script>" "${tag}" back "${made}")
  string(REGEX MATCH "<!--[^\n]*-->\n<link [^>]*tile-editor\\.wasm[^>]*>\n" preload "${index_text}")
  string(REPLACE "${preload}" "" expected "${index_text}")
  string(REGEX MATCH "<script [^>]*src=\"page\\.js\"[^>]*></script>\n" scripts_tag "${index_text}")
  string(REPLACE "${scripts_tag}" "" expected "${expected}")
  if(NOT back STREQUAL expected)
    fail("the real index.html: more of the page changed than its script and its preload")
  endif()
endif()

# Pages and programs the step refuses: each case is a page, a program, and a word of what
# the step says (no semicolon in any: they are the list's separators).
set(plain_page "<html><body>\n<script src=\"tile-editor.js\"></script>\n</body></html>\n")
set(cases
  "a page without the program's script tag|<html><body><script src=\"other.js\"></script></body></html>|console.log(1)|no <script"
  "a page that fetches the code in another way too|<html><body><script>fetch('tile-editor.wasm')</script>\n<script src=\"tile-editor.js\"></script></body></html>|console.log(1)|still names tile-editor.wasm"
  "a program that ends its script element|${plain_page}|var s = '</SCRIPT>'|holds </script"
  "a program with the opening of a comment|${plain_page}|var s = '<!--'|holds <!--")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 what)
  list(GET fields 1 page_text)
  list(GET fields 2 program_text)
  list(GET fields 3 word)
  run_step("${page_text}" "${program_text}")
  string(FIND "${said}" "${word}" at)
  if(result EQUAL 0 OR at EQUAL -1 OR EXISTS "${WORK}/out.html")
    fail("${what}: the step made a page or did not say \"${word}\" (it said: ${said})")
  endif()
endforeach()

# An attribute on the script tag goes with it.
string(REPLACE "<script src=" "<script defer src=" deferred "${plain_page}")
run_step("${deferred}" "${program}")
string(FIND "${made}" "<script>\n${program}</script>" at)
if(NOT result EQUAL 0 OR at EQUAL -1)
  fail("a deferred script tag: the program is not in the page (${said})")
endif()
