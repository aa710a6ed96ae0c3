#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// What the preview-mode button shows for a mode: a plain rectangle for one
// view; for a pair, a split rectangle with two small eye arrows over it,
// "left" then "right" for cross-eyed viewing, "right" then "left" for
// parallel viewing.
class PreviewModeView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int previewMode READ previewMode WRITE setPreviewMode NOTIFY previewModeChanged)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY previewModeChanged)
    Q_PROPERTY(bool showsEyes READ showsEyes NOTIFY previewModeChanged)
    Q_PROPERTY(QString firstEyeSymbol READ firstEyeSymbol NOTIFY previewModeChanged)
    Q_PROPERTY(QString secondEyeSymbol READ secondEyeSymbol NOTIFY previewModeChanged)

public:
    static constexpr int kEyeSpacing = 3;
    static constexpr int kEyePointSize = 10;

    explicit PreviewModeView(QObject* parent = nullptr) : QObject(parent) {}

    int previewMode() const { return m_previewMode; }
    void setPreviewMode(int previewMode);
    QString symbolName() const;
    bool showsEyes() const;
    QString firstEyeSymbol() const;
    QString secondEyeSymbol() const;

signals:
    void previewModeChanged();

private:
    int m_previewMode = 0;
};

}  // namespace lumo
