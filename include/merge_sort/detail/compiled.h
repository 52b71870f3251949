#ifndef MERGE_SORT_DETAIL_COMPILED_H
#define MERGE_SORT_DETAIL_COMPILED_H

// Where the library's compiled part goes. Linked as merge_sort::merge_sort, it is compiled
// once, into the library. With MSORT_HEADER_ONLY defined (merge_sort::header_only defines
// it), as fmt's FMT_HEADER_ONLY, the headers that need it include its sources
// (<merge_sort/src/header_only.h>) into the program's own files: its functions are then
// inline (MSORT_COMPILED) and its templates instantiated where they are called, so that
// each is defined once in the program however many of its files include them. Every file
// of such a program must then be compiled as the same C++ version.

#if defined(MSORT_HEADER_ONLY)
#define MSORT_COMPILED inline
#else
#define MSORT_COMPILED
#endif

#endif
