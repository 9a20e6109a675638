// fuzz_routine.cpp: libFuzzer target for the routine, called through its symbol as a host does.
//
// Input: one control byte, then maxLN, minLN, lat (8 bytes each), daymaxLN, dayinyear (4 bytes
// each), then the days, 4 bytes each. The control byte can turn the count into 0 or a negative
// number. Both arrays are allocated exactly n + 1 long, so AddressSanitizer sees any access
// beyond them; the checks cover everything outside elements 1..n and every element written.

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TOPLNseasonal.h"
#include "reference.h"

using topln_test::bits;
using topln_test::reference;
using topln_test::Scalars;

namespace {

using Routine = decltype(&TOPLNseasonal);

constexpr double kSentinel = -7777.25;
constexpr int kDaySentinel = 0x5EED;
constexpr std::size_t kHeader = 1 + 3 * 8 + 2 * 4;

Routine load() {
    void *handle = dlopen(TOPLN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    void *sym = handle ? dlsym(handle, "TOPLNseasonal") : nullptr;
    if (!sym) {
        std::fprintf(stderr, "cannot load TOPLNseasonal: %s\n", dlerror());
        std::abort();
    }
    return reinterpret_cast<Routine>(sym);
}

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "finding: %s\n", what);
        std::abort();
    }
}

// Where the contract lets NaN appear: a NaN latitude or level, a zero year length, an infinite
// level, or a midpoint or swing that overflows.
bool nan_allowed(const Scalars &s) {
    const double mid = (s.maxLN + s.minLN) * 0.5, diff = s.maxLN - s.minLN;
    return std::isnan(s.lat) || s.dayinyear == 0 || !std::isfinite(s.maxLN) || !std::isfinite(s.minLN) ||
           !std::isfinite(mid) || !std::isfinite(diff);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const Routine routine = load();
    if (size < kHeader) return 0;
    Scalars s;
    const std::uint8_t control = data[0];
    std::memcpy(&s.maxLN, data + 1, 8);
    std::memcpy(&s.minLN, data + 9, 8);
    std::memcpy(&s.lat, data + 17, 8);
    std::memcpy(&s.daymaxLN, data + 25, 4);
    std::memcpy(&s.dayinyear, data + 29, 4);
    const int days = static_cast<int>((size - kHeader) / 4);

    // Mostly the days given; one input in eight asks for a count of 0 or below instead.
    int n = days;
    if (control % 8 == 0) n = -static_cast<int>(control / 8) * (control & 0x80 ? 16777216 : 1);

    const std::size_t len = n > 0 ? static_cast<std::size_t>(n) + 1 : 1;
    std::vector<int> day(len, kDaySentinel);
    for (int i = 1; i <= n; i++) std::memcpy(&day[i], data + kHeader + 4 * (i - 1), 4);
    const std::vector<int> day_before = day;
    std::vector<double> leafN(len, kSentinel);

    routine(&s.maxLN, &s.minLN, day.data(), &s.daymaxLN, &s.dayinyear, &s.lat, &n, leafN.data());

    check(bits(leafN[0]) == bits(kSentinel), "element 0 of leafN was written");
    check(day == day_before, "the day array was changed");
    for (int i = 1; i <= n; i++) {
        const double want = reference(s, day[i]);
        // NaN payloads follow the operands, so any NaN matches any NaN; every other value bit for bit.
        check(std::isnan(leafN[i]) ? std::isnan(want) : bits(leafN[i]) == bits(want),
              "an element differs from the independent evaluation");
        check(!std::isnan(leafN[i]) || nan_allowed(s), "NaN where the contract allows none");
    }
    if (n <= 0) check(bits(leafN[0]) == bits(kSentinel), "a count of 0 or less wrote something");
    return 0;
}
