#pragma once
#include "task/TranscodingStatus.h"

#include <QString>

namespace lumo {

// What the 20 x 20 ring of a task row draws: a green tick once the task
// succeeded, a red cross once it failed, a track with a clockwise arc from
// twelve o'clock while it runs, and nothing in every other state.
class CircleProgressState {
public:
    enum class Content { nothing, tick, cross, arc };

    static Content content(TranscodingStatus status);
    // The case's name, as QML sees it ("nothing", "tick", "cross", "arc").
    static QString contentName(TranscodingStatus status);
    // The part of the circle the arc covers: min(progress, 1), never below 0;
    // a value that is not a number draws no arc.
    static double arcFraction(float progress);
};

}  // namespace lumo
