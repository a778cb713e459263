# cmake -DCHECK=<check_layering.cmake> -DWORK=<scratch folder> -P check_layering_test.cmake
# Builds a small tree of two rooms (low, and high standing on it) plus the shell above them, and runs the
# layering check on it: every form of an include from low into high or into the shell must be refused, each
# named, and the allowed forms must pass.
file(REMOVE_RECURSE "${WORK}")
set(src "${WORK}/src")
file(WRITE "${src}/high/high.hpp" "#pragma once\n")
file(WRITE "${src}/shell/shell.hpp" "#pragma once\n")
file(WRITE "${src}/low/low.hpp" "#pragma once\n")
file(WRITE "${src}/low/commands/list.hpp" "#pragma once\n")

function(run_check expect_ok label)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSRC=${src} "-DSPEC=low=low|high=high,low" "-DROOMS=low|high|shell" -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(check_output "${out}${err}" PARENT_SCOPE)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check refused allowed includes:\n${out}${err}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check passed includes that point up")
  endif()
endfunction()

# Allowed: a room's own headers in every form, rooms below, the standard library.
file(WRITE "${src}/low/commands/list.cpp"
  "#include \"low/low.hpp\"\n#include <low/low.hpp>\n#include \"../low.hpp\"\n#include \"list.hpp\"\n#include <vector>\n")
file(WRITE "${src}/high/high.cpp" "#include \"low/low.hpp\"\n#include <low/commands/list.hpp>\n#include \"../low/low.hpp\"\n")
run_check(TRUE "allowed forms")

# Each bad form, with the file (below src/low/) that holds it.
set(bad_forms
  "form.cpp=#include \"high/high.hpp\""
  "form.cpp=#include <high/high.hpp>"
  "form.cpp=#  include   \"high/high.hpp\""
  "form.cpp=#include \"../high/high.hpp\""
  "bad/form.cpp=#include \"../../high/high.hpp\""
  "form.hpp=#include \"shell/shell.hpp\""
  "bad/form.cpp=#include <shell/shell.hpp>")
set(i 0)
foreach(entry ${bad_forms})
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  set(file "${CMAKE_MATCH_1}")
  set(form "${CMAKE_MATCH_2}")
  file(WRITE "${src}/low/${file}" "${form}\n")
  run_check(FALSE "${form}")
  if(NOT check_output MATCHES "does not stand on (high|shell)")
    message(FATAL_ERROR "${form}: the refusal does not name the room:\n${check_output}")
  endif()
  file(REMOVE "${src}/low/${file}")
  math(EXPR i "${i} + 1")
endforeach()
file(REMOVE_RECURSE "${src}/low/bad")
run_check(TRUE "after the bad files are gone")
message(STATUS "layering check: ${i} forms refused")
