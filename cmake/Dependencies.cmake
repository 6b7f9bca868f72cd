# Every dependency is a Debian package; scripts/install-deps installs them.
find_package(CLI11 2.1 CONFIG REQUIRED)
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc)
find_package(PkgConfig REQUIRED)
# libcmark's own CMake package names a binary that is not installed, so it is found through pkg-config.
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark>=0.30)
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1>=0.2)
# libutf8proc.pc reports an older version than the library has: no version requirement.
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
message(STATUS "Dependencies: CLI11 ${CLI11_VERSION}, nlohmann_json ${nlohmann_json_VERSION}, ICU ${ICU_VERSION}, "
               "cmark ${CMARK_VERSION}, libyaml ${YAML_VERSION}, utf8proc")
