# Compiler settings shared by our own targets only.
add_library(vrw_settings INTERFACE)
add_library(vrw_warnings INTERFACE)
target_compile_options(vrw_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(VRW_WERROR)
  target_compile_options(vrw_warnings INTERFACE -Werror)
endif()
target_compile_definitions(vrw_settings INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(VRW_SANITIZE)
  target_compile_options(vrw_settings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                -fno-omit-frame-pointer)
  target_link_options(vrw_settings INTERFACE -fsanitize=address,undefined)
endif()
