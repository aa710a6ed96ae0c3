#pragma once
#include <QString>
#include <QtGlobal>

namespace lumo {

// The running-time badge of a movie row: "m:ss" under an hour, "h:mm:ss"
// from an hour on (hours unlimited), "0:00" for nothing or less.
class TaskRowDuration {
public:
    static QString formatDuration(qint64 milliseconds);
    // From the movie's length in seconds, truncated to whole milliseconds; a
    // length that is not finite or does not fit in milliseconds shows "0:00"
    // rather than reaching the integer conversion.
    static QString fromSeconds(double seconds);
};

}  // namespace lumo
