# Run as `cmake -DSTAMP=... -DFILES=a;b;... -P CheckIncludes.cmake`: fails when a file includes a path that
# climbs out of its folder ("../"). Such an include is found next to the including file before the include
# path is searched, so it would reach a layer that the file's own layer may not use.
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
      message(FATAL_ERROR "${file}:${number}: an include may not climb out of its folder: ${line}")
    endif()
  endforeach()
endforeach()
file(TOUCH "${STAMP}")
