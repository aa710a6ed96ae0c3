#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTranslator>

namespace lumo {

// The application's string table: the English texts behind the keys that
// `localized` and the screens (qsTranslate("Localizable", key)) look up. The
// table is a JSON object of key -> text compiled in as a resource; a key it
// lacks is left to the other translators, so it comes back as it stands.
class LocalizableTranslator : public QTranslator {
public:
    // The context every text of the application is looked up in.
    static constexpr const char* kContext = "Localizable";
    // The compiled-in English table.
    static QString englishTablePath();

    explicit LocalizableTranslator(QObject* parent = nullptr);

    // Replaces the table with the one in `path`. On a missing file, or one
    // that is not an object whose values are all texts, the table is left
    // empty, `error` (when given) says why, and the answer is false.
    bool loadTable(const QString& path, QString* error = nullptr);
    qsizetype count() const { return m_texts.size(); }

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_texts.isEmpty(); }

    // Installs the English table for the running application, once per
    // application object (the translator is the application's child). False
    // when there is no application object or the table cannot be read.
    static bool installForApplication();

private:
    QHash<QByteArray, QString> m_texts;
};

}  // namespace lumo
