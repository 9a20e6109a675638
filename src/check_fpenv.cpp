// check_fpenv.cpp: fails when loading a shared library changes the process's floating-point
// control word (MXCSR on x86-64, FPCR on AArch64). A library linked with -ffast-math,
// -funsafe-math-optimizations or -Ofast carries a start-up object that switches the whole process
// to flush-to-zero (and, on x86-64, denormals-are-zero) as it loads: subnormal numbers then read
// and compute as zero everywhere. No macro shows that at compile time, so the R package build
// (src/Makevars) and the CMake build run this on the library they have just linked. It is no part
// of the library.
// Usage: check_fpenv LIBRARY
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define TOPLN_FP_WORD "MXCSR"
typedef unsigned int fp_word;
// Round to nearest, every exception masked, neither flush-to-zero nor denormals-are-zero.
static const fp_word kDefault = 0x1f80;
// The control bits; the six below them are sticky exception flags, which any operation may set.
static const fp_word kControl = 0xffc0;
static fp_word read_word() { return _mm_getcsr(); }
static void write_word(fp_word w) { _mm_setcsr(w); }
#elif defined(__aarch64__) && defined(__GNUC__)
#define TOPLN_FP_WORD "FPCR"
typedef unsigned long fp_word;
// Round to nearest, no traps, no flush-to-zero, IEEE NaN handling.
static const fp_word kDefault = 0;
static const fp_word kControl = ~static_cast<fp_word>(0);
static fp_word read_word() {
    fp_word w;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(w));
    return w;
}
static void write_word(fp_word w) { __asm__ __volatile__("msr fpcr, %0" : : "r"(w)); }
#endif

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_fpenv LIBRARY\n");
        return 2;
    }
#if defined(TOPLN_FP_WORD)
    // The default first: this program may itself have been linked with the flags in question.
    write_word(kDefault);
    const fp_word before = read_word() & kControl;
#if defined(_WIN32)
    for (char *c = argv[1]; *c; c++) {
        if (*c == '/') *c = '\\';  // a path as LoadLibrary takes it
    }
    const bool loaded = LoadLibraryA(argv[1]) != NULL;
#else
    const bool loaded = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) != NULL;
#endif
    if (!loaded) {
        std::fprintf(stderr, "check_fpenv: cannot load %s\n", argv[1]);
        return 2;
    }
    const fp_word after = read_word() & kControl;
    if (after != before) {
        std::fprintf(stderr,
                     "check_fpenv: loading %s changes the floating-point control word (" TOPLN_FP_WORD
                     " 0x%lx to 0x%lx): it switches the whole process to flush-to-zero, which "
                     "changes results. It was linked with -ffast-math, -funsafe-math-optimizations "
                     "or -Ofast; build it without them.\n",
                     argv[1], static_cast<unsigned long>(before), static_cast<unsigned long>(after));
        return 1;
    }
    std::printf("check_fpenv: loading the library leaves " TOPLN_FP_WORD " as it was\n");
#else
    std::printf("check_fpenv: not checked: no floating-point control word known for this target\n");
#endif
    return 0;
}
