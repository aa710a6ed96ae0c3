#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace lumo::test {

// How many threads of this process run at `niceness`, read from each one's
// stat line (the niceness is its 19th field, the 17th after the command's
// closing parenthesis).
inline int threadsAtNiceness(int niceness) {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16 && fields[16].trimmed().toInt() == niceness)
            ++count;
    }
    return count;
}

}  // namespace lumo::test
