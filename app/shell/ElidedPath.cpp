/*
 * Shortens a path by whole parts first, growing the tail leftwards from the last part, and falls
 * back to a cut by characters.
 */
#include "shell/ElidedPath.h"

#include <QStringList>

namespace lumo {

QString ElidedPath::of(const QString& path, int maxCharacters) {
    if (path.size() <= maxCharacters)
        return path;
    const QChar ellipsis(0x2026);
    const QStringList parts = path.split(u'/');
    // "/home" of "/home/…", "relative" of "relative/…".
    const int firstIndex = parts.constFirst().isEmpty() && parts.size() > 1 ? 1 : 0;
    const QString head = parts.mid(0, firstIndex + 1).join(u'/');
    QString tail = parts.constLast();
    for (int index = int(parts.size()) - 2; index > firstIndex; --index) {
        const QString longer = parts[index] + u'/' + tail;
        // The 3 counts "/…/". As the whole path is over the limit, this breaks before the last
        // middle part is taken in, so the ellipsis always replaces something.
        if (head.size() + 3 + longer.size() > maxCharacters)
            break;
        tail = longer;
    }
    QString elided = head + u'/' + ellipsis + u'/' + tail;
    if (parts.size() - firstIndex > 2 && elided.size() <= maxCharacters)
        return elided;
    // One part longer than the line: its start and its end.
    const int kept = maxCharacters - 1;
    // With a limit of 40, 39 characters are kept: 19 from the start, 20 from the end.
    return path.left(kept / 2) + ellipsis + path.right(kept - kept / 2);
}

}  // namespace lumo
