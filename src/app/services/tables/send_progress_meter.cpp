/*
 * Works out the speed and time left of a send from a queue of timed byte counts. Each add()
 * appends a sample, drops the outdated ones and compares the newest with the oldest kept, so calls
 * must come in time order.
 */
#include "services/tables/send_progress_meter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr auto window = std::chrono::seconds(3);
constexpr auto shortest = std::chrono::milliseconds(250);

} // namespace

SendProgressReading SendProgressMeter::add(qint64 onLine, qint64 total, std::chrono::steady_clock::time_point at)
{
    total = std::max<qint64>(total, 0);
    // The count never goes back, nor past the whole.
    if (!_samples.empty()) {
        onLine = std::max(onLine, _samples.back().second);
    }
    onLine = std::clamp<qint64>(onLine, 0, total);
    _samples.emplace_back(at, onLine);
    // The oldest sample kept is the last one at least a window old.
    while (_samples.size() > 2 && at - _samples[1].first >= window) {
        _samples.pop_front();
    }

    SendProgressReading reading{onLine, total, std::nullopt, std::nullopt};
    const auto [since, from] = _samples.front();
    const double seconds = std::chrono::duration<double>(at - since).count();
    // The first sample is compared with itself, so this also avoids dividing by zero. From 1000 to
    // 3000 bytes in 2 s gives 1000 a second; with a total of 10000, 7 s are left.
    if (at - since >= shortest) {
        reading.bytesPerSecond = double(onLine - from) / seconds;
    }
    if (onLine >= total) {
        reading.secondsLeft = 0;
    } else if (reading.bytesPerSecond && *reading.bytesPerSecond > 0) {
        reading.secondsLeft = qint64(std::ceil(double(total - onLine) / *reading.bytesPerSecond));
    }
    return reading;
}
