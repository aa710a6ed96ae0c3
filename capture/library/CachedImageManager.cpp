/*
 * Fetches pictures ahead of need and answers later requests from memory when identifier and size
 * match. startCaching marks identifiers first and requests afterwards; each answer is stored only
 * while its mark remains, which is how stopCaching cancels requests on their way. Marks, pictures
 * and options live in one shared state under one mutex.
 */
#include "library/CachedImageManager.h"

namespace lumo {

CachedImageManager::CachedImageManager(std::shared_ptr<ThumbnailProvider> imageManager, ContentMode imageContentMode)
    : m_imageManager(std::move(imageManager)), m_imageContentMode(imageContentMode) {}

const CachedImageManager::RequestOptions& CachedImageManager::State::options() {
    if (!requestOptions)
        requestOptions = RequestOptions{};
    return *requestOptions;
}

std::map<std::string, bool> CachedImageManager::cachedAssetIdentifiers() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->cachedAssetIdentifiers;
}

std::optional<CachedImageManager::RequestOptions> CachedImageManager::requestOptions() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requestOptions;
}

void CachedImageManager::startCaching(const std::vector<PhotoAssetRecord>& assets, QSize targetSize) {
    if (!m_imageManager)
        return;
    std::vector<PhotoAssetRecord> wanted;
    bool degradedAnswers = false;
    {
        std::lock_guard lock(m_state->mutex);
        degradedAnswers = m_state->options().allowsDegradedAnswers;
        for (const PhotoAssetRecord& asset : assets) {
            // Skips assets marked by an earlier call, whatever its size, and duplicates within
            // this list.
            if (m_state->cachedAssetIdentifiers.count(asset.localIdentifier))
                continue;
            m_state->cachedAssetIdentifiers[asset.localIdentifier] = true;
            wanted.push_back(asset);
        }
    }
    // Weak, so a pending answer does not keep the pictures alive once the manager is gone.
    std::weak_ptr<State> weak = m_state;
    for (const PhotoAssetRecord& asset : wanted) {
        const std::string identifier = asset.localIdentifier;
        // Requested after the lock is released: a provider may answer before requestImage returns,
        // and the handler takes the same non-recursive mutex.
        m_imageManager->requestImage(
            asset, targetSize, [weak, identifier, targetSize, degradedAnswers](const QImage& image, bool degraded) {
                const std::shared_ptr<State> state = weak.lock();
                if (!state || image.isNull() || (degraded && !degradedAnswers))
                    return;
                std::lock_guard lock(state->mutex);
                // Dropped while on its way: not kept.
                if (!state->cachedAssetIdentifiers.count(identifier))
                    return;
                state->images[identifier] = Kept{targetSize, image};
            });
    }
}

void CachedImageManager::stopCaching(const std::vector<PhotoAssetRecord>& assets) {
    std::lock_guard lock(m_state->mutex);
    for (const PhotoAssetRecord& asset : assets) {
        // Erasing the mark along with the picture makes a late answer drop itself.
        m_state->cachedAssetIdentifiers.erase(asset.localIdentifier);
        m_state->images.erase(asset.localIdentifier);
    }
}

void CachedImageManager::stopCaching() {
    std::lock_guard lock(m_state->mutex);
    m_state->cachedAssetIdentifiers.clear();
    m_state->images.clear();
}

void CachedImageManager::requestImage(const PhotoAssetRecord& asset, QSize targetSize,
                                      ThumbnailProvider::Handler handler) {
    if (!handler)
        return;
    std::optional<QImage> kept;
    {
        std::lock_guard lock(m_state->mutex);
        // Called for its effect: it creates the options on first use.
        m_state->options();
        auto found = m_state->images.find(asset.localIdentifier);
        // Sizes must match exactly: a picture kept for 200x200 does not answer a request for
        // 100x100.
        if (found != m_state->images.end() && found->second.size == targetSize)
            kept = found->second.image;
    }
    // The handler runs outside the lock, so it may call back into this manager.
    if (kept)
        handler(*kept, false);
    else if (m_imageManager)
        m_imageManager->requestImage(asset, targetSize, std::move(handler));
    else
        handler(QImage(), false);
}

}  // namespace lumo
