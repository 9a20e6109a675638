// contract_test.cpp: the routine's calling contract and arithmetic, exercised through the door a
// host uses: the shared library is opened with dlopen and "TOPLNseasonal" resolved with dlsym.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "TOPLNseasonal.h"
#include "reference.h"
#include "shared_storage.h"

namespace {

using namespace topln_test;
using Routine = decltype(&TOPLNseasonal);

std::atomic<long> sin_calls{0};
Routine loaded = nullptr;

// The library opened and the routine resolved by name before any test runs, from the library
// built here or from $TOPLN_LIBRARY. If either fails, the program says so and exits with status 1
// before any test runs: not a crash, and not tests reported as skipped, which ctest would pass.
class Library : public ::testing::Environment {
  public:
    void SetUp() override {
        const char *env = std::getenv("TOPLN_LIBRARY");
        const char *path = env && *env ? env : TOPLN_LIBRARY_PATH;
        void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        loaded = handle ? reinterpret_cast<Routine>(dlsym(handle, "TOPLNseasonal")) : nullptr;
        if (!loaded) {
            std::fprintf(stderr, "cannot load TOPLNseasonal from %s: %s\n", path, dlerror());
            std::fflush(nullptr);
            std::_Exit(1);  // no exit handlers: the leak checker has nothing to say about this
        }
    }
};
::testing::Environment *const library = ::testing::AddGlobalTestEnvironment(new Library);

Routine routine() { return loaded; }

constexpr double kSentinel = -12345.678;
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kDaySentinel = INT_MIN + 7;

// Calls the routine on arrays exactly n + 1 long (so a sanitizer sees any step past them), with
// sentinels in element 0; checks they and the days survive and returns elements 1..n of leafN.
std::vector<double> run(const Scalars &s, const std::vector<int> &days) {
    const int n = static_cast<int>(days.size());
    std::vector<int> day(n + 1, kDaySentinel);
    for (int i = 0; i < n; i++) day[i + 1] = days[i];
    const std::vector<int> day_before = day;
    std::vector<double> leafN(n + 1, kSentinel);
    routine()(&s.maxLN, &s.minLN, day.data(), &s.daymaxLN, &s.dayinyear, &s.lat, &n, leafN.data());
    EXPECT_EQ(bits(leafN[0]), bits(kSentinel)) << "element 0 of leafN was written";
    EXPECT_EQ(day, day_before) << "the day array was changed";
    return std::vector<double>(leafN.begin() + 1, leafN.end());
}

double run1(const Scalars &s, int day) { return run(s, {day})[0]; }

}  // namespace

// Counts the routine's sin calls: the executable exports this definition, which the dynamic
// linker binds the library's reference to, and hands each call on to the math library.
extern "C" double sin(double x) noexcept {
    using Sin = double (*)(double);
    static Sin real = reinterpret_cast<Sin>(dlsym(RTLD_NEXT, "sin"));
    sin_calls.fetch_add(1, std::memory_order_relaxed);
    return real(x);
}

TEST(CallingContract, NonPositiveCountTouchesNoArray) {
    const Scalars s{3, 1, 0, 365, 45};
    for (int n : {0, -1, INT_MIN}) {
        // Null arrays: any read or write of an element would crash.
        routine()(&s.maxLN, &s.minLN, nullptr, &s.daymaxLN, &s.dayinyear, &s.lat, &n, nullptr);
        double leafN[3] = {kSentinel, kSentinel, kSentinel};
        int day[3] = {1, 2, 3};
        routine()(&s.maxLN, &s.minLN, day, &s.daymaxLN, &s.dayinyear, &s.lat, &n, leafN);
        for (double v : leafN) EXPECT_EQ(bits(v), bits(kSentinel)) << "n = " << n;
    }
}

TEST(CallingContract, CountOfOneWritesOnlyElementOne) {
    const Scalars s{3, 1, 10, 365, 45};
    const int n = 1;
    int day[3] = {kDaySentinel, 10, kDaySentinel};
    double leafN[3] = {kSentinel, kSentinel, kSentinel};
    routine()(&s.maxLN, &s.minLN, day, &s.daymaxLN, &s.dayinyear, &s.lat, &n, leafN);
    EXPECT_EQ(bits(leafN[0]), bits(kSentinel));
    EXPECT_EQ(bits(leafN[1]), bits(reference(s, 10)));
    EXPECT_EQ(bits(leafN[2]), bits(kSentinel));
}

TEST(CallingContract, ElementIBelongsToDayIAndSinIsCalledOncePerElement) {
    const Scalars s{2.5, 0.5, 200, 365, 52.1};
    // Counts on both sides of the edges of the routine's blocks of 64 elements, and a long series.
    for (int count : {1, 2, 3, 4, 5, 63, 64, 65, 127, 128, 129, 191, 192, 193, 1000}) {
        SCOPED_TRACE(count);
        std::vector<int> days;
        for (int i = 0; i < count; i++) days.push_back(-400 + 7 * i);
        const long before = sin_calls.load();
        const std::vector<double> out = run(s, days);
        EXPECT_EQ(sin_calls.load() - before, static_cast<long>(days.size()));
        for (std::size_t i = 0; i < days.size(); i++)
            ASSERT_EQ(bits(out[i]), bits(reference(s, days[i]))) << "day " << days[i];
    }
}

// Each case: the expected value's derivation, and the interval (or exact value) it must fall in.
// Levels 3 and 1 throughout: midpoint 2, swing +-2, so the curve runs from about 0 to about 4.
struct EdgeCase {
    const char *why;
    Scalars s;
    int day;
    double lo, hi;  // lo == hi: exactly this value
};

TEST(Arithmetic, EdgeCasesMatchTheirDerivation) {
    const EdgeCase cases[] = {
        {"anchor day, north: 2 + 2 sin(-0.25 * 6.283), just above 0", {3, 1, 100, 365, 45}, 100, 0, 1e-8},
        {"anchor day, south: 2 + 2 sin(0.25 * 6.283), just below 4", {3, 1, 100, 365, -30}, 100, 4 - 1e-8, 4},
        {"latitude 0 is southern", {3, 1, 100, 365, 0.0}, 100, 4 - 1e-8, 4},
        {"latitude -0 is southern", {3, 1, 100, 365, -0.0}, 100, 4 - 1e-8, 4},
        {"the smallest positive latitude is northern", {3, 1, 100, 365, kTiny}, 100, 0, 1e-8},
        {"the smallest negative latitude is southern", {3, 1, 100, 365, -kTiny}, 100, 4 - 1e-8, 4},
        {"91/364 is exactly 0.25, north: sin(0) = 0, the exact midpoint", {3, 1, 1000, 364, 10}, 1091, 2, 2},
        {"-91/364 is exactly -0.25, south: sin(0) = 0, the exact midpoint", {3, 1, 1000, 364, -10}, 909, 2, 2},
        {"quarter cycle, south: 0.5 * 6.283 is just short of pi, a hair above 2", {3, 1, 1000, 364, -10}, 1091,
         2 + 1e-5, 2 + 1e-3},
        {"half cycle, north: sin(0.25 * 6.283) near 1, highest", {3, 1, 0, 364, 1}, 182, 4 - 1e-8, 4},
        {"half cycle, south: sin(0.75 * 6.283) near -1, lowest, about 2e-8", {3, 1, 0, 364, -1}, 182, 0, 1e-7},
        {"ten cycles, north: the phase has drifted 10 * (2 pi - 6.283) = 0.0019 rad, giving about 3e-6",
         {3, 1, 0, 365, 1}, 3650, 1e-6, 1e-5},
        {"inverted levels turn the curve upside down", {1, 3, 100, 365, 45}, 100, 4 - 1e-8, 4},
        {"equal levels give that level", {7.25, 7.25, 100, 365, 45}, 3, 7.25, 7.25},
        {"equal levels, a year later, south", {-1e300, -1e300, 100, 365, -45}, 465, -1e300, -1e300},
        {"equal levels 1e308: their sum overflows before it is halved, +Inf", {1e308, 1e308, 0, 365, 45}, 9,
         kInf, kInf},
        {"equal subnormal levels: their sum is halved back to that level", {kTiny, kTiny, 0, 365, -45}, 9,
         kTiny, kTiny},
    };
    for (const EdgeCase &c : cases) {
        SCOPED_TRACE(c.why);
        const double v = run1(c.s, c.day);
        EXPECT_EQ(bits(v), bits(reference(c.s, c.day)));
        if (c.lo == c.hi) {
            EXPECT_EQ(v, c.lo);
        } else {
            EXPECT_GE(v, c.lo);
            EXPECT_LE(v, c.hi);
        }
    }
}

TEST(Arithmetic, EachProductIsRoundedBeforeItIsAdded) {
    // A fused multiply-add rounds once where the formula rounds twice. Each case is chosen so that
    // fusing one of the two products into the final sum would change the result.
    const double tiny = kTiny;
    {
        // Midpoint (3 tiny) * 0.5 = 1.5 tiny rounds to 2 tiny; swing 3 tiny * sin(-1.57075) rounds
        // to -3 tiny: 2 - 3 = -1 tiny. Fused, 1.5 - 3 = -1.5 tiny would round to -2 tiny.
        const Scalars s{3 * tiny, 0, 0, 365, 1};
        const double v = run1(s, 0);
        EXPECT_EQ(v, -tiny);
        EXPECT_NE(std::fma(s.maxLN + s.minLN, 0.5, rounded((s.maxLN - s.minLN) * sine_term(s, 0))), v);
    }
    {
        // Swing 2.6 * sin(...) carries more bits than a double holds.
        const Scalars s{3.7, 1.1, 0, 365, 1};
        const double v = run1(s, 1);
        EXPECT_EQ(bits(v), bits(reference(s, 1)));
        EXPECT_NE(std::fma(s.maxLN - s.minLN, sine_term(s, 1), rounded((s.maxLN + s.minLN) * 0.5)), v);
    }
}

TEST(Arithmetic, YearFractionIsNotFolded) {
    const Scalars s{3, 1, 0, 365, 1};
    const double anchor = run1(s, 0);
    for (int cycles : {1, 10, -3}) {
        const double v = run1(s, 365 * cycles);
        EXPECT_NE(v, anchor) << cycles << " cycles from the anchor day";
        EXPECT_EQ(bits(v), bits(reference(s, 365 * cycles)));
    }
    // Days before the anchor give negative fractions: a quarter cycle back is the south's exact midpoint.
    EXPECT_EQ(run1({3, 1, 0, 364, -1}, -91), 2.0);
}

TEST(Arithmetic, DayDifferenceIsExactAcrossTheWhole32BitRange) {
    // INT_MAX - INT_MIN = 2^32 - 1 overflows an int (wrapping to -1) but is exact in a double.
    const struct {
        int day, daymaxLN;
        double diff;
    } cases[] = {
        {INT_MAX, INT_MIN, 4294967295.0},
        {INT_MIN, INT_MAX, -4294967295.0},
        {INT_MIN, 1, -2147483649.0},
    };
    for (const auto &c : cases) {
        const Scalars s{3, 1, c.daymaxLN, 365, 45};
        const double temp = std::sin(rounded(rounded(c.diff / 365) - 0.25) * 6.283);
        const double expected = rounded(2.0 + rounded(2.0 * temp));
        EXPECT_EQ(bits(run1(s, c.day)), bits(expected)) << "day " << c.day << " anchor " << c.daymaxLN;
    }
}

TEST(UndefinedInputs, NaNLatitudeIsPassedOnWithoutCallingSin) {
    const double r_na = from_bits(0x7FF00000000007A2ULL);  // R's NA_real_
    for (double lat : {r_na, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()}) {
        const long before = sin_calls.load();
        const std::vector<double> out = run({3, 1, 0, 365, lat}, {0, 100, -5, INT_MAX});
        EXPECT_EQ(sin_calls.load(), before);
        for (double v : out) EXPECT_EQ(bits(v), bits(lat));
    }
}

TEST(UndefinedInputs, ZeroYearLengthGivesNaN) {
    // 0/0 and +-d/0 are NaN and +-Inf under IEEE; the sine of either is NaN. No trap, no crash.
    for (double lat : {1.0, -1.0}) {
        const std::vector<double> out = run({3, 1, 50, 0, lat}, {50, 51, 49, INT_MIN});
        for (double v : out) EXPECT_TRUE(std::isnan(v)) << v;
    }
}

// Storage the routine writes may hold what it reads. Each case puts one input inside leafN, where
// the routine's own writes change it for later elements; the whole buffer must come out exactly as
// the literal per-element loop leaves it, and differ from a call with separate storage.
TEST(SharedStorage, InputsInsideLeafNSeeEachEarlierWrite) {
    const struct {
        const char *why;
        Where where;
        int element;
    } cases[] = {
        {"lat in leafN[3]: its new value, below 0, turns later elements south", Where::Lat, 3},
        {"lat in leafN[1]", Where::Lat, 1},
        {"maxLN in leafN[2]", Where::MaxLN, 2},
        {"minLN in leafN[5]", Where::MinLN, 5},
        {"daymaxLN in the first bytes of leafN[4]", Where::Anchor, 4},
        {"dayinyear in the first bytes of leafN[6]", Where::Year, 6},
        {"day[i] in leafN from byte 4 on: day[2] is the second half of the new leafN[1]", Where::Days, 1},
    };
    const int n = 11;
    const Scalars s{-1, -3, 3, 365, 45};  // levels below 0 and apart, so every value written is below 0
    std::vector<int> days;
    for (int i = 1; i <= n; i++) days.push_back(40 * i);
    const std::vector<double> separate = run(s, days);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        SharedStorage call(s, days.data(), n, c.where, c.element);
        const long before = sin_calls.load();
        call.call(routine());
        EXPECT_EQ(sin_calls.load() - before, n);
        call.literal();
        for (int i = 0; i <= n; i++) EXPECT_EQ(bits(call.got()[i]), bits(call.want()[i])) << "leafN[" << i << "]";
        EXPECT_NE(std::memcmp(call.got().data() + 1, separate.data(), n * sizeof(double)), 0)
            << "the shared storage changed nothing: the case proves nothing";
    }
}

namespace {

struct Series {
    Scalars s;
    std::vector<int> days;
};

// Random series over the whole 32-bit range, with a fixed seed so a failure reproduces.
std::vector<Series> random_series() {
    std::mt19937_64 rng(20261220);
    std::uniform_int_distribution<int> any_int(INT_MIN, INT_MAX);
    std::uniform_int_distribution<int> small(-2000, 2000);
    std::uniform_real_distribution<double> level(-50, 50);
    std::vector<Series> all;
    for (int trial = 0; trial < 300; trial++) {
        Series t;
        const bool wide = trial % 2 == 0;
        int year = wide ? any_int(rng) : 300 + small(rng) % 100;
        if (year == 0) year = 1;
        const double lats[] = {level(rng), 0.0, -0.0, -level(rng)};
        t.s = {level(rng), level(rng), wide ? any_int(rng) : small(rng), year, lats[trial % 4]};
        const int n = static_cast<int>(rng() % 400);
        for (int i = 0; i < n; i++) t.days.push_back(wide ? any_int(rng) : t.s.daymaxLN + small(rng));
        all.push_back(t);
    }
    return all;
}

}  // namespace

TEST(Property, RandomSeriesMatchTheIndependentEvaluationBitForBit) {
    long fused_would_differ = 0;
    for (const Series &t : random_series()) {
        const std::vector<double> out = run(t.s, t.days);
        for (std::size_t i = 0; i < t.days.size(); i++) {
            const double want = reference(t.s, t.days[i]);
            ASSERT_EQ(bits(out[i]), bits(want)) << "day " << t.days[i] << " anchor " << t.s.daymaxLN
                                                << " year " << t.s.dayinyear << " lat " << t.s.lat;
            // What a fused multiply-add of the last step would give instead.
            const double fused = std::fma(t.s.maxLN - t.s.minLN, sine_term(t.s, t.days[i]),
                                          rounded((t.s.maxLN + t.s.minLN) * 0.5));
            if (bits(fused) != bits(want)) fused_would_differ++;
        }
    }
    // The series are rich enough that a fused evaluation could not slip through unnoticed.
    EXPECT_GT(fused_would_differ, 100);
}

TEST(Concurrency, ThreadsWithTheirOwnArraysGetIdenticalResults) {
    const Scalars s{4.2, 1.3, 120, 365, -33.9};
    std::vector<int> days(50000);
    for (std::size_t i = 0; i < days.size(); i++) days[i] = static_cast<int>(i) - 20000;
    const std::vector<double> want = run(s, days);
    std::vector<std::vector<double>> got(8);
    std::vector<std::thread> threads;
    for (auto &g : got) threads.emplace_back([&] { g = run(s, days); });
    for (auto &t : threads) t.join();
    for (const auto &g : got) EXPECT_EQ(std::memcmp(g.data(), want.data(), want.size() * sizeof(double)), 0);
}
