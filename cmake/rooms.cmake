# One static library per room of src/. A room names the rooms it stands on; its sources may include
# headers of those rooms (and of the rooms below them) only. Each room compiles against a folder of its own
# (build/rooms/NAME/) that links just the rooms it may reach, so an include of any other room does not
# resolve; tallowmere_check_layering() also reads every include form and fails the build on one that
# reaches up or sideways.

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
  set(include_root ${CMAKE_BINARY_DIR}/rooms/${name})
  file(MAKE_DIRECTORY ${include_root})
  foreach(room ${allowed})
    if(NOT IS_SYMLINK ${include_root}/${room})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${room} ${include_root}/${room} SYMBOLIC)
    endif()
  endforeach()
  if(sources)
    target_include_directories(tallowmere_${name} PRIVATE ${include_root})
  else()
    target_include_directories(tallowmere_${name} INTERFACE ${include_root})
  endif()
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
  # The shell stands above every room: no room may include it.
  string(REPLACE ";" "|" all_rooms "${rooms};shell")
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
