#pragma once

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace lumo {

class PhotoLibrary;

// The library's change notices as a Qt signal on the GUI thread, for models
// and screens. Registers with the library when made, unregisters when it goes.
class PhotoLibraryObserver : public QObject {
    Q_OBJECT
public:
    explicit PhotoLibraryObserver(std::shared_ptr<PhotoLibrary> library, QObject* parent = nullptr);
    ~PhotoLibraryObserver() override;

signals:
    // One committed change: the identifiers it inserted, deleted and changed.
    void libraryChanged(const QStringList& inserted, const QStringList& deleted, const QStringList& changed);

private:
    std::shared_ptr<PhotoLibrary> m_library;
    uint64_t m_token = 0;
};

}  // namespace lumo
