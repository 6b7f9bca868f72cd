# Every dependency is a Debian package; scripts/install-deps installs them.
find_package(CLI11 2.1 CONFIG REQUIRED)
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc)
find_package(PkgConfig REQUIRED)
# libcmark's own CMake package names a binary that is not installed, so it is found through pkg-config.
pkg_check_modules(CMARK REQUIRED libcmark>=0.30)
pkg_check_modules(YAML REQUIRED yaml-0.1>=0.2)
# libutf8proc.pc reports an older version than the library has: no version requirement.
pkg_check_modules(UTF8PROC REQUIRED libutf8proc)
message(STATUS "Dependencies: CLI11 ${CLI11_VERSION}, nlohmann_json ${nlohmann_json_VERSION}, ICU ${ICU_VERSION}, "
               "cmark ${CMARK_VERSION}, libyaml ${YAML_VERSION}, utf8proc")

# The C libraries are linked from the static archives that their -dev packages ship. A process that loads
# them, ICU and libstdc++ as shared objects spends most of its start-up in the dynamic loader, mapping and
# relocating eight libraries (`make bench`, bench/NOTES.md).
function(vrw_static_dependency target archive)
  find_library(${target}_ARCHIVE NAMES ${archive} REQUIRED)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${${target}_ARCHIVE}"
                                             INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
endfunction()
vrw_static_dependency(vrw_cmark libcmark.a "${CMARK_INCLUDE_DIRS}")
vrw_static_dependency(vrw_yaml libyaml.a "${YAML_INCLUDE_DIRS}")
vrw_static_dependency(vrw_utf8proc libutf8proc.a "${UTF8PROC_INCLUDE_DIRS}")
# ICU's common library, without its 30 MB locale data library: see src/platform/icu_data.cpp.
vrw_static_dependency(vrw_icuuc libicuuc.a "${ICU_INCLUDE_DIRS}")
set_target_properties(vrw_icuuc PROPERTIES INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
