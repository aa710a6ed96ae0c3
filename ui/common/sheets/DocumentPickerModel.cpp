/*
 * Backs a file picker: it turns content types into file dialog filters, holds the picker's state
 * and copies a picked file into an inbox folder. pick() runs copyIntoInbox(), then either sets the
 * error message and emits failed(), or clears the message and passes the copy's URL to
 * setFileUrls(), which emits complete() when the value changed. The setters ignore an equal value,
 * so their signals mean a real change. The palette functions stand apart and read one table of
 * light and dark colours.
 */
#include "sheets/DocumentPickerModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace lumo {
namespace {

struct TypeIdentifier {
    const char* identifier;
    const char* mimeTypeName;  // "*" admits any file
};

constexpr std::array<TypeIdentifier, 16> kTypeIdentifiers{{
    {"public.item", "*"},
    {"public.data", "*"},
    {"public.content", "*"},
    {"public.image", "image/*"},
    {"public.movie", "video/*"},
    {"public.video", "video/*"},
    {"public.audiovisual-content", "video/*"},
    {"public.audio", "audio/*"},
    {"public.heic", "image/heic"},
    {"public.heif", "image/heif"},
    {"public.jpeg", "image/jpeg"},
    {"public.png", "image/png"},
    {"com.apple.quicktime-movie", "video/quicktime"},
    {"public.mpeg-4", "video/mp4"},
    {"com.adobe.pdf", "application/pdf"},
    {"public.plain-text", "text/plain"},
}};

// Compares sizes before opening anything, then contents in 1 MiB chunks. A file that cannot be
// opened counts as different, so copyIntoInbox() moves on to another name.
bool sameContent(const QString& first, const QString& second) {
    QFile a(first);
    QFile b(second);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!a.atEnd()) {
        if (a.read(kChunk) != b.read(kChunk))
            return false;
    }
    return true;
}

QString capitalised(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

}  // namespace

DocumentPickerModel::DocumentPickerModel(QObject* parent) : QObject(parent), m_inboxPath(defaultInboxPath()) {}

QString DocumentPickerModel::defaultInboxPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Inbox");
}

// An identifier outside the table comes back unchanged, so MIME names such as image/png can be
// given directly.
QString DocumentPickerModel::mimeTypeNameFor(const QString& contentType) {
    for (const TypeIdentifier& type : kTypeIdentifiers) {
        if (contentType == QLatin1String(type.identifier))
            return QString::fromLatin1(type.mimeTypeName);
    }
    return contentType;
}

// One type that admits any file overrides the rest; otherwise each known type with patterns gives
// one filter, and two or more get a combined filter in front. PNG and JPEG together yield three
// entries.
QStringList DocumentPickerModel::nameFiltersFor(const QStringList& contentTypes) {
    const QMimeDatabase database;
    QStringList filters;
    QStringList allPatterns;
    bool anyFile = false;
    for (const QString& contentType : contentTypes) {
        const QString name = mimeTypeNameFor(contentType);
        if (name == QLatin1String("*")) {
            anyFile = true;
            continue;
        }
        QStringList patterns;
        QString label;
        if (name.endsWith(QLatin1String("/*"))) {
            const QString prefix = name.chopped(1);
            for (const QMimeType& type : database.allMimeTypes()) {
                if (type.name().startsWith(prefix))
                    patterns << type.globPatterns();
            }
            label = capitalised(prefix.chopped(1)) + QStringLiteral(" files");
        } else {
            const QMimeType type = database.mimeTypeForName(name);
            // Unknown names are skipped; if nothing remains, the list falls back to all files
            // below.
            if (!type.isValid())
                continue;
            patterns = type.globPatterns();
            label = type.comment().isEmpty() ? type.name() : type.comment();
        }
        patterns.removeDuplicates();
        patterns.sort();
        if (patterns.isEmpty())
            continue;
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
        allPatterns << patterns;
    }
    if (anyFile)
        return {QStringLiteral("All files (*)")};
    allPatterns.removeDuplicates();
    if (filters.size() > 1)
        filters.prepend(QStringLiteral("Supported files (%1)").arg(allPatterns.join(QLatin1Char(' '))));
    if (filters.isEmpty())
        filters << QStringLiteral("All files (*)");
    return filters;
}

void DocumentPickerModel::setShow(bool show) {
    if (show == m_show)
        return;
    m_show = show;
    emit showChanged();
}

// None and an empty list are different values here. complete() also fires on a change to none, and
// picking a file that yields the URL already held does not emit it again.
void DocumentPickerModel::setFileUrls(std::optional<QList<QUrl>> urls) {
    if (urls == m_fileUrls)
        return;
    m_fileUrls = std::move(urls);
    emit fileUrlsChanged();
    emit complete(fileUrlsValue());
}

QVariant DocumentPickerModel::fileUrlsValue() const {
    if (!m_fileUrls)
        return QVariant();
    return QVariant::fromValue(*m_fileUrls);
}

void DocumentPickerModel::setFileUrlsValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        setFileUrls(std::nullopt);
        return;
    }
    QList<QUrl> urls;
    if (value.canConvert<QList<QUrl>>() && value.typeId() == qMetaTypeId<QList<QUrl>>()) {
        urls = value.value<QList<QUrl>>();
    } else {
        for (const QVariant& element : value.toList())
            urls << element.toUrl();
    }
    setFileUrls(std::move(urls));
}

void DocumentPickerModel::setContentTypes(const QStringList& types) {
    if (types == m_contentTypes)
        return;
    m_contentTypes = types;
    emit contentTypesChanged();
}

namespace {

// One appearance role: its key in schemeColors() and its two colours as 0xAARRGGBB. paletteFor()
// and schemeColors() both loop over the table, so a new row reaches both.
struct PaletteRole {
    const char* name;
    QPalette::ColorRole role;
    QRgb light;
    QRgb dark;
};

// The system's light and dark appearance, role by role.
constexpr PaletteRole kPaletteRoles[] = {
    {"window", QPalette::Window, 0xfff2f2f7, 0xff1c1c1e},
    {"windowText", QPalette::WindowText, 0xff000000, 0xffffffff},
    {"base", QPalette::Base, 0xffffffff, 0xff000000},
    {"alternateBase", QPalette::AlternateBase, 0xfff2f2f7, 0xff1c1c1e},
    {"text", QPalette::Text, 0xff000000, 0xffffffff},
    {"placeholderText", QPalette::PlaceholderText, 0xff8e8e93, 0xff8e8e93},
    {"button", QPalette::Button, 0xffe5e5ea, 0xff2c2c2e},
    {"buttonText", QPalette::ButtonText, 0xff000000, 0xffffffff},
    {"brightText", QPalette::BrightText, 0xffffffff, 0xffffffff},
    {"highlight", QPalette::Highlight, 0xff007aff, 0xff0a84ff},
    {"highlightedText", QPalette::HighlightedText, 0xffffffff, 0xffffffff},
    {"light", QPalette::Light, 0xffffffff, 0xff3a3a3c},
    {"midlight", QPalette::Midlight, 0xffe5e5ea, 0xff2c2c2e},
    {"mid", QPalette::Mid, 0xffc7c7cc, 0xff48484a},
    {"dark", QPalette::Dark, 0xff8e8e93, 0xff636366},
    {"shadow", QPalette::Shadow, 0xff000000, 0xff000000},
    {"link", QPalette::Link, 0xff007aff, 0xff0a84ff},
    {"toolTipBase", QPalette::ToolTipBase, 0xffffffff, 0xff2c2c2e},
    {"toolTipText", QPalette::ToolTipText, 0xff000000, 0xffffffff},
};

}  // namespace

QPalette DocumentPickerModel::paletteFor(ColorScheme scheme) {
    if (scheme == ColorScheme::Unset) {
        return QGuiApplication::palette();
    }
    QPalette palette;
    for (const PaletteRole& role : kPaletteRoles) {
        // Sets all colour groups alike, so disabled and inactive controls get the same colours as
        // active ones; a scheme other than dark takes the light column.
        palette.setColor(QPalette::All, role.role, QColor::fromRgba(scheme == ColorScheme::dark ? role.dark : role.light));
    }
    return palette;
}

QVariantMap DocumentPickerModel::schemeColors() const {
    const QPalette palette = paletteFor(m_colorScheme);
    QVariantMap colors;
    for (const PaletteRole& role : kPaletteRoles) {
        colors.insert(QString::fromLatin1(role.name), palette.color(QPalette::Active, role.role));
    }
    return colors;
}

void DocumentPickerModel::setColorScheme(ColorScheme scheme) {
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    emit colorSchemeChanged();
}

void DocumentPickerModel::setInboxPath(const QString& path) {
    if (path == m_inboxPath)
        return;
    m_inboxPath = path;
    emit inboxPathChanged();
}

void DocumentPickerModel::setErrorMessage(const QString& message) {
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

// Gives back the path of an inbox file with the source's content, copying when no such file turns
// up among the names tried. If report.pdf is taken by different content, report-2.pdf is tried,
// then report-3.pdf.
Result<QString> DocumentPickerModel::copyIntoInbox(const QString& sourcePath) const {
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return Error::make(ErrorKind::InvalidInput, "not a file: " + sourcePath.toStdString());
    if (!QDir().mkpath(m_inboxPath))
        return Error::make(ErrorKind::Io, "cannot create the inbox " + m_inboxPath.toStdString());

    // Just the last suffix is split off: a.tar.gz becomes a.tar and .gz, so its second name is
    // a.tar-2.gz.
    const QString baseName = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1 ? source.fileName() : QStringLiteral("%1-%2%3").arg(baseName).arg(attempt).arg(suffix);
        const QString target = QDir(m_inboxPath).filePath(name);
        // Canonical paths resolve symbolic links. A target that does not exist gives an empty
        // path, which cannot equal that of the existing source.
        if (QFileInfo(target).canonicalFilePath() == source.canonicalFilePath())
            return target;  // picked from the inbox itself
        if (QFileInfo::exists(target)) {
            if (sameContent(sourcePath, target))
                return target;
            continue;
        }
        if (!QFile::copy(sourcePath, target))
            return Error::make(ErrorKind::Io, "cannot copy " + sourcePath.toStdString() + " to " + target.toStdString());
        // QFile::copy() carries the source's permissions over, so a copy of a read-only file needs
        // the owner's write bit added.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        return target;
    }
}

bool DocumentPickerModel::pick(const QUrl& source) {
    // A bare path without the file scheme goes on as text and still works; text that names no file
    // is refused by copyIntoInbox().
    const QString path = source.isLocalFile() ? source.toLocalFile() : source.toString();
    const Result<QString> copy = copyIntoInbox(path);
    if (!copy.ok()) {
        const QString message = QString::fromStdString(copy.error().description);
        // The URLs from an earlier pick stay in place. failed() fires on every failure here, while
        // the message's own signal needs a new text.
        setErrorMessage(message);
        emit failed(message);
        return false;
    }
    // Cleared before the URLs are set, so a complete() handler already sees no error.
    setErrorMessage(QString());
    setFileUrls(QList<QUrl>{QUrl::fromLocalFile(copy.value())});
    return true;
}

}  // namespace lumo
