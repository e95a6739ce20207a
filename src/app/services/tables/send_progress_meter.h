#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

// What the operator reads of a running send.
struct SendProgressReading final {
    qint64 onLine = 0;
    qint64 total = 0;
    // Absent until a quarter of a second has been seen.
    std::optional<double> bytesPerSecond;
    // Absent while nothing moves; 0 once every byte is on the line.
    std::optional<qint64> secondsLeft;

    bool operator==(const SendProgressReading &) const = default;
};

// Turns the bytes on the line, reported over time, into a rate and the time left. The rate is
// taken over the last few seconds, so that a line held up for a while shows it at once.
class SendProgressMeter final {
public:
    SendProgressReading add(qint64 onLine, qint64 total, std::chrono::steady_clock::time_point at);

private:
    std::deque<std::pair<std::chrono::steady_clock::time_point, qint64>> _samples;
};
