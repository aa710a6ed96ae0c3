import QtQuick

// Shows `ifContent` while `condition` holds and `elseContent` otherwise
// (nothing when that branch is unset). Flipping the condition replaces the
// shown item by a new one of the other branch: the branches keep no state
// across a flip.
Loader {
    property bool condition: false
    property Component ifContent
    property Component elseContent

    sourceComponent: condition ? ifContent : elseContent
}
