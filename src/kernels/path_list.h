// The list of the vector paths, the one place that names them: MSORT_VECTOR_PATHS(X)
// calls X(name) once for each, the slowest first, as the sort takes the last one the
// processor can run. Everything else about the paths is made from it, or checked against
// it:
// - kernels/paths.h makes the enum VectorPath, each path's name as msort::vector_path()
//   and MSORT_VECTOR_PATH give it (#name), the table PATHS of its name and its check
//   <name>_runs(), and KERNEL_ON_PATH of its kernel <name>_kernel<T, ORDER>();
// - the build (cmake/sort_library.cmake) reads the lines below to compile each path's
//   operations file, kernels/<name>.cpp, and checks that src/header_only.h includes
//   exactly those files.
// The scalar path stays first: every processor runs it, and it is the fallback of the
// int32 sort; the build compiles its file once, the others once for each number type
// and order.
//
// No include guard, on purpose (as platform.h): each file that reads the list includes
// this one and #undefs MSORT_VECTOR_PATHS at its end, so that it is never left to the
// files compiled after it (the user's own, in the header-only mode).

// clang-format off
#define MSORT_VECTOR_PATHS(X) \
    X(scalar)                 \
    X(neon)                   \
    X(avx2)                   \
    X(avx512)
// clang-format on
