# Joins the page's scripts into one file, each in full and in the order given.
#   cmake "-DSCRIPTS=a.js;b.js" -DOUTPUT=page.js -P join_scripts.cmake
cmake_minimum_required(VERSION 3.21)

set(text "")
foreach(script IN LISTS SCRIPTS)
  file(READ "${script}" part)
  string(APPEND text "${part}")
  if(NOT part MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
