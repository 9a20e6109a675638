// shared_storage.h: one input of the routine stored inside leafN, where the routine's own writes
// change it for later elements; shared by the tests and the fuzz target. Two identical buffers
// are set up: one for the routine, one for the literal loop, which must leave it the same.
#ifndef TOPLN_TEST_SHARED_STORAGE_H
#define TOPLN_TEST_SHARED_STORAGE_H

#include <cstring>
#include <vector>

#include "reference.h"

namespace topln_test {

// Which input lies inside leafN (the fuzz target's control bits use these numbers).
enum class Where { Lat = 1, MaxLN = 2, MinLN = 3, Anchor = 4, Year = 5, Days = 6 };

// What leafN holds before the call, and day[0], which nothing reads.
constexpr double kSharedSentinel = -7777.25;
constexpr int kSharedDaySentinel = 0x5EED;

class SharedStorage {
  public:

    // days[0..n) are the days; the input `where` goes into leafN[element] (1..n), an int into
    // that element's first bytes, or for Days the day array starts at byte 4 of leafN, so that
    // day[i] is the second half of leafN[i - 1].
    SharedStorage(const Scalars &s, const int *days, int n, Where where, int element)
        : own_(s), own_days_(static_cast<std::size_t>(n) + 1, kSharedDaySentinel), n_(n) {
        for (int i = 0; i < n; i++) own_days_[i + 1] = days[i];
        for (int b = 0; b < 2; b++) {
            buf_[b].assign(static_cast<std::size_t>(n) + 1, kSharedSentinel);
            maxLN_[b] = &own_.maxLN, minLN_[b] = &own_.minLN, lat_[b] = &own_.lat;
            anchor_[b] = &own_.daymaxLN, year_[b] = &own_.dayinyear, day_[b] = own_days_.data();
            double *slot = buf_[b].data() + element;
            switch (where) {
                case Where::Lat: *slot = s.lat, lat_[b] = slot; break;
                case Where::MaxLN: *slot = s.maxLN, maxLN_[b] = slot; break;
                case Where::MinLN: *slot = s.minLN, minLN_[b] = slot; break;
                case Where::Anchor:
                    std::memcpy(slot, &s.daymaxLN, sizeof(int)), anchor_[b] = reinterpret_cast<int *>(slot);
                    break;
                case Where::Year:
                    std::memcpy(slot, &s.dayinyear, sizeof(int)), year_[b] = reinterpret_cast<int *>(slot);
                    break;
                case Where::Days: {
                    int *d = reinterpret_cast<int *>(reinterpret_cast<char *>(buf_[b].data()) + 4);
                    std::memcpy(d + 1, days, static_cast<std::size_t>(n) * sizeof(int));
                    day_[b] = d;
                    break;
                }
            }
        }
    }
    SharedStorage(const SharedStorage &) = delete;  // it holds addresses of its own members
    SharedStorage &operator=(const SharedStorage &) = delete;

    // The routine on the first buffer; got() is then its leafN[0..n].
    template <typename Routine>
    void call(Routine routine) {
        routine(maxLN_[0], minLN_[0], day_[0], anchor_[0], year_[0], lat_[0], &n_, buf_[0].data());
    }
    // The literal loop on the second buffer; want() is then its leafN[0..n].
    void literal() { literal_loop(maxLN_[1], minLN_[1], day_[1], anchor_[1], year_[1], lat_[1], n_, buf_[1].data()); }

    const std::vector<double> &got() const { return buf_[0]; }
    const std::vector<double> &want() const { return buf_[1]; }

  private:
    Scalars own_;
    std::vector<int> own_days_;
    int n_;
    std::vector<double> buf_[2];
    const double *maxLN_[2], *minLN_[2], *lat_[2];
    const int *anchor_[2], *year_[2], *day_[2];
};

}  // namespace topln_test

#endif  // TOPLN_TEST_SHARED_STORAGE_H
