/*
 * Turns text keys into English through Qt's translator chain. installForApplication() creates the
 * translator, has loadTable() fill the hash from the compiled-in JSON and only then registers it
 * with the application. After that, translate() answers lookups from the hash and changes nothing.
 */
#include "localization/LocalizableTranslator.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QtGlobal>

#include <cstring>

namespace lumo {

QString LocalizableTranslator::englishTablePath() { return QStringLiteral(":/Localizable/en.json"); }

LocalizableTranslator::LocalizableTranslator(QObject* parent) : QTranslator(parent) {}

bool LocalizableTranslator::loadTable(const QString& path, QString* error) {
    // Cleared before the file is opened, so each early return below leaves an empty table and not
    // the previous one.
    m_texts.clear();
    auto fail = [&](const QString& why) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    if (!document.isObject())
        return fail(QStringLiteral("the table is not an object of texts"));
    const QJsonObject table = document.object();
    QHash<QByteArray, QString> texts;
    for (auto entry = table.begin(); entry != table.end(); ++entry) {
        if (!entry.value().isString())
            return fail(QStringLiteral("the text of \"%1\" is not a text").arg(entry.key()));
        // Keys are kept as UTF-8 bytes because translate() receives its key as a char string and
        // compares bytes. They gather in a local hash, so a bad entry midway leaves no half-filled
        // table.
        texts.insert(entry.key().toUtf8(), entry.value().toString());
    }
    m_texts = std::move(texts);
    return true;
}

QString LocalizableTranslator::translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                                         int /*n*/) const {
    if (!context || !sourceText || std::strcmp(context, kContext) != 0)
        return QString();
    // A null answer hands the key on to the next translator (or back as it is).
    return m_texts.value(QByteArray(sourceText));
}

bool LocalizableTranslator::installForApplication() {
    // The application deletes the translator along with its other children. The QPointer then
    // turns null, so a later application object gets a new translator.
    static QPointer<LocalizableTranslator> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    if (installed && installed->parent() == application)
        return true;
    auto* translator = new LocalizableTranslator(application);
    QString error;
    if (!translator->loadTable(englishTablePath(), &error)) {
        qWarning("%s", qPrintable(error));
        delete translator;
        return false;
    }
    // A table without entries loads without error, but isEmpty() is then true and Qt answers false
    // here.
    if (!QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

}  // namespace lumo
