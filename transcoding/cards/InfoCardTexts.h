#pragma once
#include "info/TranscodingInfoProtocol.h"
#include "vocabulary/Image3DFormat.h"
#include "vocabulary/Video3DFormat.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace lumo {

// The texts of the photo and movie information cards, kept current for the
// model they describe (an ImageInfoModel or a VideoInfoModel): the name,
// the layout pill and the detail rows. Missing values never fail: no name
// reads "Unknown", no photo size counts as 0 x 0, no size text as empty.
class InfoCardTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString name READ name NOTIFY textsChanged)
    Q_PROPERTY(QString layoutName READ layoutName NOTIFY textsChanged)
    // The photo's one detail row.
    Q_PROPERTY(QString imageDetail READ imageDetail NOTIFY textsChanged)
    // The movie's two detail rows.
    Q_PROPERTY(QString sizeSummary READ sizeSummary NOTIFY textsChanged)
    Q_PROPERTY(QString rateSummary READ rateSummary NOTIFY textsChanged)

public:
    explicit InfoCardTexts(QObject* parent = nullptr) : QObject(parent) {}

    QObject* model() const { return m_model; }
    void setModel(QObject* model);

    const QString& name() const { return m_name; }
    const QString& layoutName() const { return m_layoutName; }
    const QString& imageDetail() const { return m_imageDetail; }
    const QString& sizeSummary() const { return m_sizeSummary; }
    const QString& rateSummary() const { return m_rateSummary; }

    static QString nameText(const std::optional<QString>& fileName);
    // "4032 x 3024  •  2.1 MB": two blanks each side of the bullet.
    static QString imageDetailText(const std::optional<QSizeF>& size, const std::optional<QString>& fileSize);
    static QString layoutText(Image3DFormat format);
    static QString layoutText(Video3DFormat format);

signals:
    void modelChanged();
    void textsChanged();

private slots:
    void refresh();

private:
    QPointer<TranscodingInfoProtocol> m_model;
    std::vector<QMetaObject::Connection> m_connections;
    QString m_name;
    QString m_layoutName;
    QString m_imageDetail;
    QString m_sizeSummary;
    QString m_rateSummary;
};

}  // namespace lumo
