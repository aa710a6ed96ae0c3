#pragma once

#include "media/Error.h"

#include <QList>
#include <QObject>
#include <QPalette>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumo {

// The model of the document picker sheet (DocumentPickerSheet.qml, which shows
// the file dialog in a sheet window of `colorScheme`'s palette): pick one
// file of the given content types; the picked file is copied into the
// application's inbox, so the caller owns a copy, and the copy's URL lands in
// `fileUrls`. Whenever `fileUrls` changes (by a pick or by the caller) the
// model emits complete() with the new value; a pick that yields the list it
// already holds emits nothing, and cancelling changes nothing.
//
// Content types are MIME type names ("image/heic", "video/*") or the common
// uniform type identifiers ("public.movie", "public.image", "public.heic",
// "com.apple.quicktime-movie" ...).
class DocumentPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool show READ show WRITE setShow NOTIFY showChanged)
    // Absent (null) or a list of file URLs.
    Q_PROPERTY(QVariant fileUrls READ fileUrlsValue WRITE setFileUrlsValue NOTIFY fileUrlsChanged)
    Q_PROPERTY(QStringList contentTypes READ contentTypes WRITE setContentTypes NOTIFY contentTypesChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY contentTypesChanged)
    Q_PROPERTY(ColorScheme colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
    // The colours of the picker's palette, by role name ("window", "text",
    // "highlight" ...): the light or dark palette of `colorScheme`, the
    // application's own while it is unset.
    Q_PROPERTY(QVariantMap schemeColors READ schemeColors NOTIFY colorSchemeChanged)
    Q_PROPERTY(QString inboxPath READ inboxPath WRITE setInboxPath NOTIFY inboxPathChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
public:
    enum class ColorScheme {
        Unset = 0,
        light,
        dark,
    };
    Q_ENUM(ColorScheme)

    explicit DocumentPickerModel(QObject* parent = nullptr);

    // "<app data folder>/Inbox".
    static QString defaultInboxPath();
    // The file dialog's filters for a list of content types: one filter per
    // type ("HEIF image (*.heic *.heif)"), preceded by one of all patterns when
    // there are several; "All files (*)" for the types that admit any file.
    static QStringList nameFiltersFor(const QStringList& contentTypes);
    // The MIME type name for a uniform type identifier; other texts unchanged.
    static QString mimeTypeNameFor(const QString& contentType);

    bool show() const { return m_show; }
    void setShow(bool show);
    const std::optional<QList<QUrl>>& fileUrls() const { return m_fileUrls; }
    void setFileUrls(std::optional<QList<QUrl>> urls);
    QVariant fileUrlsValue() const;
    void setFileUrlsValue(const QVariant& value);
    QStringList contentTypes() const { return m_contentTypes; }
    void setContentTypes(const QStringList& types);
    QStringList nameFilters() const { return nameFiltersFor(m_contentTypes); }
    ColorScheme colorScheme() const { return m_colorScheme; }
    void setColorScheme(ColorScheme scheme);
    QVariantMap schemeColors() const;
    // The palette the picker is shown in for a scheme.
    static QPalette paletteFor(ColorScheme scheme);
    QString inboxPath() const { return m_inboxPath; }
    void setInboxPath(const QString& path);
    QString errorMessage() const { return m_errorMessage; }

    // The user picked `source`: copies it into the inbox (a file of the same
    // name and content already there is reused; another one gets a numbered
    // name) and sets `fileUrls` to the copy. On failure `fileUrls` stays as it
    // was and failed() reports why.
    Q_INVOKABLE bool pick(const QUrl& source);
    // The copy step on its own: the inbox file for `sourcePath`.
    Result<QString> copyIntoInbox(const QString& sourcePath) const;

signals:
    void showChanged();
    void fileUrlsChanged();
    void contentTypesChanged();
    void colorSchemeChanged();
    void inboxPathChanged();
    void errorMessageChanged();
    // The new value of fileUrls (null or a list of URLs).
    void complete(const QVariant& fileUrls);
    void failed(const QString& message);

private:
    void setErrorMessage(const QString& message);

    bool m_show = false;
    std::optional<QList<QUrl>> m_fileUrls;
    QStringList m_contentTypes;
    ColorScheme m_colorScheme = ColorScheme::Unset;
    QString m_inboxPath;
    QString m_errorMessage;
};

}  // namespace lumo
