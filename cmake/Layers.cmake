# Each layer of src/ is one static library that links only the layers it may use. A layer's include path
# holds only its own folders and, through the libraries it links, theirs: its folders are linked into a
# folder of its own under the build tree, and that folder is all it adds. An #include of a layer that it
# does not use, one above it say, fails to compile ("No such file or directory").
function(vrw_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "FOLDERS;EXCLUDE;SOURCES;USES;PRIVATE_DEPS")
  set(view "${CMAKE_BINARY_DIR}/layers/${name}")
  file(MAKE_DIRECTORY "${view}")
  set(sources ${layer_SOURCES})
  foreach(folder IN LISTS layer_FOLDERS)
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${folder}" "${view}/${folder}" SYMBOLIC)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp")
    list(APPEND sources ${folder_sources})
  endforeach()
  if(layer_EXCLUDE)
    list(REMOVE_ITEM sources ${layer_EXCLUDE})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${view}")
  target_link_libraries(${name} PUBLIC ${layer_USES} vrw_settings PRIVATE vrw_warnings ${layer_PRIVATE_DEPS})
endfunction()
