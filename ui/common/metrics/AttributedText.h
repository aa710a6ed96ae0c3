#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace lumo {

// A text with formats over ranges of it (font, weight, size, colour) for
// measuring and drawing through QTextLayout. Characters outside every range
// take `font`, the system face unless set.
struct AttributedText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QFont font;
};

}  // namespace lumo
