/*
 * Lays checked positions over a fetch result that may be null. at() makes elements on demand, and
 * slice(), next() and the range-for iterator all go through it, so they share one cache. Elements
 * are returned as copies, so filling in a returned thumbnail does not change the cached one.
 */
#include "library/PhotoAssetCollection.h"

namespace lumo {

PhotoAssetCollection::PhotoAssetCollection(PhotoFetchResult fetchResult) : m_fetchResult(std::move(fetchResult)) {}

int PhotoAssetCollection::count() const {
    return m_fetchResult ? int(m_fetchResult->size()) : 0;
}

// The message shows which bound applied: with 5 elements, position 7 gives "position 7 is outside
// 0..<5", or "0...5" when the end position itself is allowed.
Error PhotoAssetCollection::outOfRange(int position, bool inclusive) const {
    return Error{ErrorKind::InvalidInput, "PhotoAssetCollection", 0,
                 "position " + std::to_string(position) + " is outside 0.." + (inclusive ? "." : "<") +
                     std::to_string(count())};
}

Result<PhotoAsset> PhotoAssetCollection::at(int position) {
    // A null fetch result counts as 0 elements, so every position fails here and the dereference
    // below never meets null.
    if (position < 0 || position >= count())
        return outOfRange(position, false);
    if (auto cached = m_cache.find(position); cached != m_cache.end())
        return cached->second;
    PhotoAsset asset((*m_fetchResult)[size_t(position)], position);
    m_cache.emplace(position, asset);
    return asset;
}

Result<std::vector<PhotoAsset>> PhotoAssetCollection::slice(int from, int to) {
    if (from < 0 || from > count())
        return outOfRange(from, true);
    if (to < from || to > count())
        return outOfRange(to, true);
    std::vector<PhotoAsset> assets;
    // The range was checked above, so value() has an element each time; from equal to to gives an
    // empty list.
    for (int position = from; position < to; ++position)
        assets.push_back(at(position).value());
    return assets;
}

Result<int> PhotoAssetCollection::indexAfter(int position) const {
    return index(position, 1);
}

Result<int> PhotoAssetCollection::indexBefore(int position) const {
    return index(position, -1);
}

Result<int> PhotoAssetCollection::index(int position, int offset) const {
    if (position < 0 || position > count())
        return outOfRange(position, true);
    // Added in 64 bits, so a large offset cannot wrap round into the valid range.
    const int64_t moved = int64_t(position) + offset;
    if (moved < 0 || moved > count())
        return outOfRange(int(moved), true);
    return int(moved);
}

Result<std::optional<int>> PhotoAssetCollection::index(int position, int offset, int limit) const {
    if (position < 0 || position > count())
        return outOfRange(position, true);
    const int64_t moved = int64_t(position) + offset;
    // A limit counts only when it lies in the direction of travel, and landing on it is allowed.
    // From 1 by 3 with limit 3, 4 passes it and the result is nothing; from 3 by 2 with limit 1,
    // the limit is behind and is ignored. This comes before the bounds check, so passing the limit
    // is no error even beyond the end.
    const bool passesLimit = offset >= 0 ? (limit >= position && moved > limit) : (limit <= position && moved < limit);
    if (passesLimit)
        return std::optional<int>();
    if (moved < 0 || moved > count())
        return outOfRange(int(moved), true);
    return std::optional<int>(int(moved));
}

std::optional<PhotoAsset> PhotoAssetCollection::next() {
    if (m_iteratorIndex >= count())
        return std::nullopt;
    auto asset = at(m_iteratorIndex);
    ++m_iteratorIndex;
    return asset.value();
}

}  // namespace lumo
