#pragma once

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace lumo {

// The file dialog the pickers open for several media files at once: the
// desktop's own dialog where the platform offers one, Qt's widget dialog
// otherwise. Both select several files (Ctrl+click, Shift+click, Ctrl+A),
// match the name filters whatever the case of a name (CLIP.MOV, IMG.HEIC)
// and offer "All files" after the given filters. It opens where the user
// last picked this kind of media, else in the Videos or Pictures folder
// (FileDialogStartFolder). Needs a QApplication; in a process without one
// it closes at once as if cancelled.
class MediaFileDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    // Movies (the Videos folder) or images (the Pictures folder).
    Q_PROPERTY(bool forMovies READ forMovies WRITE setForMovies NOTIFY forMoviesChanged)
    // The folder the dialog opens in now.
    Q_PROPERTY(QString startFolder READ startFolder NOTIFY startFolderChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
    Q_PROPERTY(QList<QUrl> selectedFiles READ selectedFiles NOTIFY accepted)
public:
    explicit MediaFileDialog(QObject* parent = nullptr);
    ~MediaFileDialog() override;

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    const QStringList& nameFilters() const { return m_nameFilters; }
    void setNameFilters(const QStringList& filters);
    bool forMovies() const { return m_forMovies; }
    void setForMovies(bool forMovies);
    QString startFolder() const;
    bool isVisible() const { return m_dialog != nullptr; }
    const QList<QUrl>& selectedFiles() const { return m_selectedFiles; }

    // The filters the dialog shows: the given ones, then "All files (*)".
    static QStringList shownFilters(const QStringList& nameFilters);

    // Opens the dialog, modal over the application and stacked over the
    // window of the item that holds this object (else the focused window); a
    // second call while it shows does nothing.
    Q_INVOKABLE void open();
    // Closes it as Cancel would.
    Q_INVOKABLE void reject();
    Q_INVOKABLE void close() { reject(); }

signals:
    void titleChanged();
    void nameFiltersChanged();
    void forMoviesChanged();
    void startFolderChanged();
    void visibleChanged();
    void accepted();
    void rejected();

private:
    void finished(bool accepted, const QList<QUrl>& urls);
    QWindow* askingWindow() const;

    QString m_title;
    QStringList m_nameFilters;
    bool m_forMovies = false;
    QList<QUrl> m_selectedFiles;
    QPointer<QFileDialog> m_dialog;
};

}  // namespace lumo
