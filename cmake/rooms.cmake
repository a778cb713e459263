# One static library per room of src/. A room names the rooms it stands on; its sources may include
# headers of those rooms (and of the rooms below them) only. tallowmere_check_layering() turns an include
# that reaches up or sideways into a build failure.

set_property(GLOBAL PROPERTY TALLOWMERE_ROOMS "")

# tallowmere_room(NAME [DEPENDS room...] [PUBLIC lib...] [PRIVATE lib...])
# Sources: every .cpp below src/NAME/. The target is tallowmere_NAME.
function(tallowmere_room name)
  cmake_parse_arguments(ROOM "" "" "DEPENDS;PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(sources)
    add_library(tallowmere_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(tallowmere_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(tallowmere_${name} ${scope} ${CMAKE_SOURCE_DIR}/src)
  set(allowed ${name})
  foreach(dep ${ROOM_DEPENDS})
    target_link_libraries(tallowmere_${name} ${scope} tallowmere_${dep})
    get_property(below GLOBAL PROPERTY TALLOWMERE_ROOM_ALLOWED_${dep})
    if(NOT DEFINED below OR below STREQUAL "")
      message(FATAL_ERROR "room ${name} depends on ${dep}, which is not defined before it")
    endif()
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  if(ROOM_PUBLIC)
    target_link_libraries(tallowmere_${name} ${scope} ${ROOM_PUBLIC})
  endif()
  if(ROOM_PRIVATE)
    if(sources)
      target_link_libraries(tallowmere_${name} PRIVATE ${ROOM_PRIVATE})
    else()
      target_link_libraries(tallowmere_${name} INTERFACE ${ROOM_PRIVATE})
    endif()
  endif()
  set_property(GLOBAL PROPERTY TALLOWMERE_ROOM_ALLOWED_${name} "${allowed}")
  set_property(GLOBAL APPEND PROPERTY TALLOWMERE_ROOMS ${name})
endfunction()

# A build step that reads every room's includes and fails on one that its room may not reach.
function(tallowmere_check_layering)
  get_property(rooms GLOBAL PROPERTY TALLOWMERE_ROOMS)
  set(spec "")
  foreach(room ${rooms})
    get_property(allowed GLOBAL PROPERTY TALLOWMERE_ROOM_ALLOWED_${room})
    string(REPLACE ";" "," allowed "${allowed}")
    list(APPEND spec "${room}=${allowed}")
  endforeach()
  string(REPLACE ";" "|" spec "${spec}")
  string(REPLACE ";" "|" all_rooms "${rooms}")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.hpp)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layering.stamp
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src "-DSPEC=${spec}" "-DROOMS=${all_rooms}"
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layering.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layering.stamp
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/check_layering.cmake
    COMMENT "Checking that every include points down"
    VERBATIM)
  add_custom_target(tallowmere_layering ALL DEPENDS ${CMAKE_BINARY_DIR}/layering.stamp)
  foreach(room ${rooms})
    add_dependencies(tallowmere_${room} tallowmere_layering)
  endforeach()
endfunction()
