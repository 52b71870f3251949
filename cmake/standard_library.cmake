# Which C++ standard library the C++ compiler of the calling project uses, with its flags
# (CMAKE_CXX_FLAGS: -stdlib=libc++, say): "libstdc++" (GCC's), "libc++" (LLVM's), "msvc"
# (Microsoft's) or "unknown". A library compiled against one of them does not link into a
# program that uses another. Used by this project's build, to record it in the package, and
# by the installed package (merge_sort-config.cmake), to compare it with the user's.
#
# Each is known by the macro its headers define (<cstddef> includes their configuration).
# The answer is cached for the compiler and the flags it was found with.
function(merge_sort_standard_library result)
  string(MD5 key "${CMAKE_CXX_COMPILER};${CMAKE_CXX_FLAGS}")
  set(cached "MERGE_SORT_STANDARD_LIBRARY_${key}")
  if(DEFINED CACHE{${cached}})
    set(${result} "${${cached}}" PARENT_SCOPE)
    return()
  endif()
  set(found "unknown")
  set(probe_dir "${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/merge_sort_standard_library")
  foreach(candidate IN ITEMS "libstdc++:__GLIBCXX__" "libc++:_LIBCPP_VERSION" "msvc:_MSVC_STL_VERSION")
    string(REPLACE ":" ";" candidate "${candidate}")
    list(GET candidate 0 name)
    list(GET candidate 1 macro)
    set(probe "${probe_dir}/${macro}.cpp")
    file(WRITE "${probe}"
         "#include <cstddef>\n#if !defined(${macro})\n#error not ${name}\n#endif\nint main() { return 0; }\n")
    try_compile(is_it "${probe_dir}/${macro}" "${probe}")
    if(is_it)
      set(found "${name}")
      break()
    endif()
  endforeach()
  set(${cached} "${found}" CACHE INTERNAL "The C++ standard library of a compiler and its flags")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()
