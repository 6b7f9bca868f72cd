# Compiler settings shared by our own targets only.
add_library(vrw_settings INTERFACE)
add_library(vrw_warnings INTERFACE)
target_compile_options(vrw_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(VRW_WERROR)
  target_compile_options(vrw_warnings INTERFACE -Werror)
endif()
# GCC 12 at -O2 reports -Wrestrict falsely inside std::string concatenation (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vrw_warnings INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
target_compile_definitions(vrw_settings INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(VRW_SANITIZE)
  target_compile_options(vrw_settings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                -fno-omit-frame-pointer)
  target_link_options(vrw_settings INTERFACE -fsanitize=address,undefined)
endif()
if(VRW_FUZZ)
  # libFuzzer's coverage in every object of ours, with the sanitizers that turn faults into findings.
  target_compile_options(vrw_settings INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_definitions(vrw_settings INTERFACE _GLIBCXX_ASSERTIONS)
  target_link_options(vrw_settings INTERFACE -fsanitize=address,undefined)
  # clang 19 flags libstdc++ 12's own use of std::get_temporary_buffer (in std::stable_sort) as deprecated.
  target_compile_options(vrw_warnings INTERFACE -Wno-deprecated-declarations)
endif()
