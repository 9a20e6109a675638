// fuzz_routine.cpp: libFuzzer target for the routine, called through its symbol as a host does.
//
// Input: one control byte, then maxLN, minLN, lat (8 bytes each), daymaxLN, dayinyear (4 bytes
// each), then the days, 4 bytes each. The control byte can turn the count into 0 or a negative
// number, or place one input inside leafN (a scalar in one of its elements, or the days from its
// fifth byte on), where the routine's writes change what it reads next: then the whole buffer must
// match the literal per-element loop. Both arrays are allocated exactly n + 1 long, so
// AddressSanitizer sees any access beyond them; the checks cover everything outside elements 1..n
// and every element written.

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TOPLNseasonal.h"
#include "reference.h"
#include "shared_storage.h"

using topln_test::bits;
using topln_test::reference;
using topln_test::Scalars;
using topln_test::SharedStorage;
using topln_test::Where;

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

// NaN payloads follow the operands, so any NaN matches any NaN; every other value bit for bit.
bool same(double got, double want) { return std::isnan(got) ? std::isnan(want) : bits(got) == bits(want); }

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

    // Bits 3-5 of the control byte, when the count is positive: 1-6 put one input inside leafN.
    const int where = (control >> 3) & 7;
    if (n > 0 && where >= 1 && where <= 6) {
        std::vector<int> day(static_cast<std::size_t>(n));
        std::memcpy(day.data(), data + kHeader, 4 * static_cast<std::size_t>(n));
        // The element that holds the input: chosen by the last day's bits, anywhere in 1..n.
        const int at = 1 + static_cast<int>(static_cast<unsigned>(day[n - 1]) % static_cast<unsigned>(n));
        SharedStorage call(s, day.data(), n, static_cast<Where>(where), at);
        call.call(routine);
        call.literal();
        for (int i = 0; i <= n; i++)
            check(same(call.got()[i], call.want()[i]), "shared storage: differs from the literal loop");
        return 0;
    }

    const std::size_t len = n > 0 ? static_cast<std::size_t>(n) + 1 : 1;
    std::vector<int> day(len, kDaySentinel);
    for (int i = 1; i <= n; i++) std::memcpy(&day[i], data + kHeader + 4 * (i - 1), 4);
    const std::vector<int> day_before = day;
    std::vector<double> leafN(len, kSentinel);

    routine(&s.maxLN, &s.minLN, day.data(), &s.daymaxLN, &s.dayinyear, &s.lat, &n, leafN.data());

    check(bits(leafN[0]) == bits(kSentinel), "element 0 of leafN was written");
    check(day == day_before, "the day array was changed");
    for (int i = 1; i <= n; i++) {
        check(same(leafN[i], reference(s, day[i])), "an element differs from the independent evaluation");
        check(!std::isnan(leafN[i]) || nan_allowed(s), "NaN where the contract allows none");
    }
    if (n <= 0) check(bits(leafN[0]) == bits(kSentinel), "a count of 0 or less wrote something");
    return 0;
}
