#include "pickers/MediaFileDialog.h"

#include "pickers/FileDialogStartFolder.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

namespace lumo {

MediaFileDialog::MediaFileDialog(QObject* parent) : QObject(parent) {}

MediaFileDialog::~MediaFileDialog() {
    if (m_dialog)
        delete m_dialog.data();
}

void MediaFileDialog::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void MediaFileDialog::setNameFilters(const QStringList& filters) {
    if (m_nameFilters == filters)
        return;
    m_nameFilters = filters;
    emit nameFiltersChanged();
}

void MediaFileDialog::setForMovies(bool forMovies) {
    if (m_forMovies == forMovies)
        return;
    m_forMovies = forMovies;
    emit forMoviesChanged();
    emit startFolderChanged();
}

QString MediaFileDialog::startFolder() const {
    return FileDialogStartFolder().folder(m_forMovies ? FileDialogStartFolder::Media::movies
                                                      : FileDialogStartFolder::Media::images);
}

QStringList MediaFileDialog::shownFilters(const QStringList& nameFilters) {
    return QStringList(nameFilters) << QStringLiteral("All files (*)");
}

void MediaFileDialog::open() {
    if (m_dialog)
        return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("The file dialog needs a widget application; none runs");
        emit rejected();
        return;
    }
    auto* dialog = new QFileDialog(nullptr, m_title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog matches the filters without regard to case.
    dialog->setNameFilters(shownFilters(m_nameFilters));
    dialog->setDirectory(startFolder());
    // Modal over the application: while the dialog shows, the screens beneath
    // take no click and no key, so what is meant for the dialog (a Return, an
    // Escape) can never reach a screen's menu instead. A widget dialog
    // without a parent widget is a window of its own: it is stacked over the
    // window that asked for it by naming that window its transient parent.
    dialog->setWindowModality(Qt::ApplicationModal);
    if (QWindow* over = askingWindow()) {
        dialog->winId();
        dialog->windowHandle()->setTransientParent(over);
    }
    m_dialog = dialog;
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        finished(result == QDialog::Accepted, dialog->selectedUrls());
    });
    dialog->show();
    emit visibleChanged();
}

QWindow* MediaFileDialog::askingWindow() const {
    for (QObject* owner = parent(); owner; owner = owner->parent()) {
        if (auto* item = qobject_cast<QQuickItem*>(owner); item && item->window())
            return item->window();
    }
    return QGuiApplication::focusWindow();
}

void MediaFileDialog::reject() {
    if (m_dialog)
        m_dialog->reject();
}

void MediaFileDialog::finished(bool accepted, const QList<QUrl>& urls) {
    m_dialog = nullptr;
    emit visibleChanged();
    if (accepted) {
        FileDialogStartFolder().remember(
            m_forMovies ? FileDialogStartFolder::Media::movies : FileDialogStartFolder::Media::images, urls);
        emit startFolderChanged();
        m_selectedFiles = urls;
        emit this->accepted();
    } else {
        emit rejected();
    }
}

}  // namespace lumo
