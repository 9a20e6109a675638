// check_fpenv.cpp: fails when loading a shared library changes the process's floating-point
// control words: on x86-64 MXCSR (the SSE unit's) and the x87 control word, on AArch64 FPCR. A
// library linked with -ffast-math, -funsafe-math-optimizations or -Ofast carries a start-up
// object that switches the whole process to flush-to-zero (and, on x86-64, denormals-are-zero) as
// it loads: subnormal numbers then read and compute as zero everywhere. One linked with -mpc32 or
// -mpc64 carries one that lowers the x87 unit's precision to 24 or 53 bits for the whole process:
// every long double sum and product (R's sum() and mean() among them) is then rounded short. No
// macro shows either at compile time, so the R package build (src/Makevars) and the CMake build
// run this on the library they have just linked. It is no part of the library.
// Usage: check_fpenv LIBRARY
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(__GNUC__)
#include <xmmintrin.h>
#endif

namespace {

// One control word: its name, the default this program sets before loading, the bits compared
// (not the sticky exception flags, which any operation may set), how to read and write it, and
// what a change means.
struct Word {
    const char *name;
    unsigned long value;
    unsigned long control;
    unsigned long (*read)();
    void (*write)(unsigned long);
    const char *meaning;
};

#if defined(__x86_64__) || defined(_M_X64)
// Through volatile asm where the compiler takes it: clang treats _mm_getcsr() as free of side
// effects and may reuse a value read before the library was loaded.
#if defined(__GNUC__)
unsigned long read_mxcsr() {
    unsigned int w;
    __asm__ __volatile__("stmxcsr %0" : "=m"(w));
    return w;
}
void write_mxcsr(unsigned long w) {
    unsigned int v = static_cast<unsigned int>(w);
    __asm__ __volatile__("ldmxcsr %0" : : "m"(v));
}
#else
unsigned long read_mxcsr() { return _mm_getcsr(); }
void write_mxcsr(unsigned long w) { _mm_setcsr(static_cast<unsigned int>(w)); }
#endif
#if defined(__GNUC__)
unsigned long read_x87() {
    unsigned short w;
    __asm__ __volatile__("fnstcw %0" : "=m"(w));
    return w;
}
void write_x87(unsigned long w) {
    unsigned short v = static_cast<unsigned short>(w);
    __asm__ __volatile__("fldcw %0" : : "m"(v));
}
#endif
const Word kWords[] = {
    // Round to nearest, every exception masked, neither flush-to-zero nor denormals-are-zero; the
    // six low bits are the sticky flags.
    {"MXCSR", 0x1f80, 0xffc0, read_mxcsr, write_mxcsr,
     "it switches the whole process to flush-to-zero, which changes results. It was linked with "
     "-ffast-math, -funsafe-math-optimizations or -Ofast"},
#if defined(__GNUC__)  // (MSVC's long double is a double: no x87 arithmetic to change)
    // 64-bit precision, round to nearest, every exception masked (what the C library starts with).
    {"the x87 control word", 0x037f, 0xffff, read_x87, write_x87,
     "it sets the precision or rounding of every x87 (long double) operation in the process, which "
     "changes results. It was linked with -mpc32 or -mpc64"},
#endif
};
#define TOPLN_FP_WORDS 1
#elif defined(__aarch64__) && defined(__GNUC__)
unsigned long read_fpcr() {
    unsigned long w;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(w));
    return w;
}
void write_fpcr(unsigned long w) { __asm__ __volatile__("msr fpcr, %0" : : "r"(w)); }
// Round to nearest, no traps, no flush-to-zero, IEEE NaN handling.
const Word kWords[] = {
    {"FPCR", 0, ~0ul, read_fpcr, write_fpcr,
     "it switches the whole process to flush-to-zero, which changes results. It was linked with "
     "-ffast-math, -funsafe-math-optimizations or -Ofast"},
};
#define TOPLN_FP_WORDS 1
#endif

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_fpenv LIBRARY\n");
        return 2;
    }
#if defined(TOPLN_FP_WORDS)
    const int count = sizeof kWords / sizeof kWords[0];
    unsigned long before[sizeof kWords / sizeof kWords[0]];
    // The defaults first: this program may itself have been linked with the flags in question.
    for (int i = 0; i < count; i++) {
        kWords[i].write(kWords[i].value);
        before[i] = kWords[i].read() & kWords[i].control;
    }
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
    int changed = 0;
    for (int i = 0; i < count; i++) {
        const unsigned long after = kWords[i].read() & kWords[i].control;
        if (after != before[i]) {
            std::fprintf(stderr,
                         "check_fpenv: loading %s changes the floating-point control word (%s 0x%lx "
                         "to 0x%lx): %s; build it without them.\n",
                         argv[1], kWords[i].name, before[i], after, kWords[i].meaning);
            changed = 1;
        }
    }
    if (changed) return 1;
    std::printf("check_fpenv: loading the library leaves");
    for (int i = 0; i < count; i++) std::printf("%s %s", i == 0 ? "" : (i == count - 1 ? " and" : ","), kWords[i].name);
    std::printf(" as %s\n", count == 1 ? "it was" : "they were");
#else
    std::printf("check_fpenv: not checked: no floating-point control word known for this target\n");
#endif
    return 0;
}
