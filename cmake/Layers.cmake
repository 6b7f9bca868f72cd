# Each layer of src/ is one static library that links only the layers it may use. A layer's include path
# holds only its own folders and, through the libraries it links, theirs: its folders are linked into a
# folder of its own under the build tree, and that folder is all it adds. An #include of a layer that it
# does not use, one above it say, fails to compile ("No such file or directory"). An include that climbs out
# of its folder ("../") would bypass that, so every build first checks that the layer's files hold none.
function(vrw_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "FOLDERS;EXCLUDE;SOURCES;USES;PRIVATE_DEPS")
  set(view "${CMAKE_BINARY_DIR}/layers/${name}")
  file(MAKE_DIRECTORY "${view}")
  set(sources ${layer_SOURCES})
  set(headers "")
  foreach(folder IN LISTS layer_FOLDERS)
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${folder}" "${view}/${folder}" SYMBOLIC)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp")
    file(GLOB_RECURSE folder_headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${folder}/*.hpp")
    list(APPEND sources ${folder_sources})
    list(APPEND headers ${folder_headers})
  endforeach()
  if(layer_EXCLUDE)
    list(REMOVE_ITEM sources ${layer_EXCLUDE})
  endif()
  set(checked ${sources} ${headers})
  list(FILTER checked INCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/")
  set(stamp "${CMAKE_BINARY_DIR}/layers/${name}.includes-checked")
  add_custom_command(OUTPUT "${stamp}"
                     COMMAND ${CMAKE_COMMAND} "-DSTAMP=${stamp}" "-DFILES=${checked}"
                             -P "${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake"
                     DEPENDS ${checked} "${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake" VERBATIM)
  add_library(${name} STATIC ${sources} "${stamp}")
  target_include_directories(${name} PUBLIC "${view}")
  target_link_libraries(${name} PUBLIC ${layer_USES} vrw_settings PRIVATE vrw_warnings ${layer_PRIVATE_DEPS})
endfunction()
