// The departures of a trip that frequencies.txt runs, as a timetable can hold them: a timetable's
// day has 24 hours of 60 minutes, and a run, however long or dense, gives no more than one
// departure in each of those minutes.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "gtfs/feed.h"

// The minutes of a timetable's day: a time and the time a day later share one.
constexpr int32_t minutesOfDay = 24 * 60;

// Gives add(time, headway) each departure of `runs` at a stop the trip leaves `offset` seconds
// after its first stop: from each run's start every headway while before its end, the first of
// each minute of the day, no minute twice but for a run's first departure; those before 00:00:00
// left out. `headway` is the run's headway_secs on the first departure of a run whose times are
// only its headway's (exact_times 0), else 0.
template <class Add>
void forEachRunDeparture(const std::vector<FeedFrequency>& runs, int32_t offset, const Add& add) {
    std::bitset<minutesOfDay> taken;
    for (const FeedFrequency& run : runs) {
        bool first = true;
        const int64_t end = int64_t{run.end} + offset;
        for (int64_t time = int64_t{run.start} + offset; time < end;) {
            if (time >= 0) {
                const size_t minute = static_cast<size_t>(time / 60 % minutesOfDay);
                const bool noted = first && !run.exact;
                if (noted || !taken[minute]) {
                    taken.set(minute);
                    add(static_cast<int32_t>(time), noted ? run.headway : 0);
                    first = false;
                }
            }
            // On to the first departure of a later minute (the next one, when the headway is a
            // minute or more), or of the day.
            const int64_t next = time < 0 ? 0 : (time / 60 + 1) * 60;
            time += (next - time + run.headway - 1) / run.headway * run.headway;
        }
    }
}
