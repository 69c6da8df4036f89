# cmake -DHEADER=<generated .pb.h> -DCLASSES=<A;B;...> -P unfinal.cmake
#
# Removes `final` from the declarations of the listed generated classes so the
# battle core can derive from them. A class whose declaration no longer has the
# expected shape (another protoc, a renamed message) fails the build here
# rather than as a confusing compile error somewhere in the core; the header is
# deleted so the next build runs protoc again instead of keeping a half-edited
# file.
if(NOT HEADER OR NOT CLASSES)
  message(FATAL_ERROR "unfinal.cmake: HEADER and CLASSES are required")
endif()
file(READ "${HEADER}" text)
foreach(cls IN LISTS CLASSES)
  set(pattern "\nclass ${cls} final :\n")
  string(FIND "${text}" "${pattern}" at)
  if(at EQUAL -1)
    file(REMOVE "${HEADER}")
    message(FATAL_ERROR "unfinal.cmake: no 'class ${cls} final :' declaration in ${HEADER}")
  endif()
  string(REPLACE "${pattern}" "\nclass ${cls} :\n" text "${text}")
endforeach()
file(WRITE "${HEADER}" "${text}")
