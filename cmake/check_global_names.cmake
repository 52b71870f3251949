# Lists the global names that object files define (nm) and fails on any that is neither
# the library's (in namespace msort or merge_sort_detail), the standard library's, the
# compiler's own (a name of two underscores, or of a section) nor one of the program's
# own names given: with the library header-only, whatever else its headers define would
# take a name that the program may want.
#
# Usage: cmake -DNM=... -DOBJECTS=a.o;b.o -DPROGRAM_NAMES=main;_Z3fooi
#              -P check_global_names.cmake
# The names are as the Itanium C++ ABI mangles them (GCC and clang; not MSVC).
cmake_policy(VERSION 3.25)
if(NOT OBJECTS)
  message(FATAL_ERROR "no object files given")
endif()
# The C library's names that a C++ standard library may overload in the global namespace
# (libc++'s <math.h> and <stdlib.h> define float and template forms of them): names of the
# standard's, which a program may not take anyway.
set(c_library_names
  abs acos acosh asin asinh atan atan2 atanh cbrt ceil copysign cos cosh div erf erfc exp
  exp2 expm1 fabs fdim floor fma fmax fmin fmod fpclassify frexp hypot ilogb isfinite
  isgreater isgreaterequal isinf isless islessequal islessgreater isnan isnormal
  isunordered labs ldexp ldiv lgamma llabs lldiv llrint llround log log10 log1p log2 logb
  lrint lround modf nan nearbyint nextafter nexttoward pow remainder remquo rint round
  scalbln scalbn signbit sin sinh sqrt tan tanh tgamma trunc)
set(foreign "")
set(count 0)
foreach(object IN LISTS OBJECTS)
  # -g: external names alone (one of internal linkage takes no name from the program).
  execute_process(COMMAND ${NM} -g --defined-only ${object}
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}: ${error}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # "address type name"; the name is the last field.
    string(REGEX REPLACE "^.* " "" name "${line}")
    if(name STREQUAL "" OR name IN_LIST PROGRAM_NAMES OR name MATCHES "^(__|\\.|DW\\.ref\\.)")
      continue()
    endif()
    math(EXPR count "${count} + 1")
    # A vtable, type information, a guard variable or a thread-local's wrapper names the
    # entity it belongs to after a prefix of its own; a function's local static or lambda,
    # the function (_ZZ <function> E <entity>).
    set(entity "${name}")
    if(entity MATCHES "^_Z(T[VISHW]|GV|GR[0-9]*_?)(.+)$")
      set(entity "_Z${CMAKE_MATCH_2}")
    endif()
    while(entity MATCHES "^_ZZ(.+)$")
      set(entity "_Z${CMAKE_MATCH_1}")
    endwhile()
    # A nested name (N, then a member function's qualifiers) whose first part is msort,
    # merge_sort_detail, std (St, or one of its abbreviations) or GCC's __gnu_cxx; std's
    # own free names (_ZSt); or <new>'s inline placement new and delete (of a void*; any
    # other operator new or delete would replace the program's).
    if(entity MATCHES "^_ZN[rVKRO]*(5msort|17merge_sort_detail|St|S[absiod]|9__gnu_cxx)"
       OR entity MATCHES "^_ZS[tabsiod]" OR entity MATCHES "^_Z(n[wa][jmy]Pv|d[la]PvS_)$")
      continue()
    endif()
    # A global function: _Z, its name's length, its name. The implementation's own names
    # (reserved: two underscores, or one and a capital) and the C library's are the
    # standard library's.
    if(entity MATCHES "^_Z([0-9]+)(.*)$")
      string(SUBSTRING "${CMAKE_MATCH_2}" 0 ${CMAKE_MATCH_1} function)
      if(function MATCHES "^(__|_[A-Z])" OR function IN_LIST c_library_names)
        continue()
      endif()
    endif()
    list(APPEND foreign "${name}")
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no global name found in ${OBJECTS}: is ${NM} reading them?")
endif()
if(foreign)
  list(REMOVE_DUPLICATES foreign)
  list(JOIN foreign "\n  " shown)
  message(FATAL_ERROR "global names outside the library's namespaces:\n  ${shown}")
endif()
message(STATUS "${count} global names, all the library's, the standard library's or the program's")
