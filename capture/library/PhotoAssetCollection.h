#pragma once

#include "library/PhotoAsset.h"
#include "library/PhotoFetchResult.h"
#include "media/Error.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <optional>

namespace lumo {

// A fetch result seen as a random-access collection of PhotoAsset values,
// positions 0 to count - 1. An element, once made, is cached for the life of
// the collection. A position outside the collection is an error (InvalidInput),
// never undefined behaviour. Used from one thread at a time.
class PhotoAssetCollection {
public:
    explicit PhotoAssetCollection(PhotoFetchResult fetchResult);

    const PhotoFetchResult& fetchResult() const { return m_fetchResult; }
    int startIndex() const { return 0; }
    int endIndex() const { return count(); }
    int count() const;
    bool isEmpty() const { return count() == 0; }

    // The element at `position`, made on first use and cached.
    Result<PhotoAsset> at(int position);
    // The elements of [from, to) in order; InvalidInput when the range is not
    // within 0...count.
    Result<std::vector<PhotoAsset>> slice(int from, int to);

    // Index arithmetic, kept within 0...count: InvalidInput otherwise.
    Result<int> indexAfter(int position) const;
    Result<int> indexBefore(int position) const;
    Result<int> index(int position, int offset) const;
    // `position` moved by `offset` unless that passes `limit`: then nothing.
    Result<std::optional<int>> index(int position, int offset, int limit) const;
    int distance(int from, int to) const { return to - from; }

    // The collection's own walk, shared by all its users: the next element,
    // nothing once past the end (and on every later call).
    std::optional<PhotoAsset> next();
    int iteratorIndex() const { return m_iteratorIndex; }
    // How many elements have been made (tests).
    std::size_t cachedCount() const { return m_cache.size(); }

    // A walk from position 0 through the cache, for range-for loops.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = PhotoAsset;
        using difference_type = std::ptrdiff_t;
        Iterator(PhotoAssetCollection* collection, int position) : m_collection(collection), m_position(position) {}
        PhotoAsset operator*() const { return m_collection->at(m_position).value(); }
        Iterator& operator++() {
            ++m_position;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_position == other.m_position; }

    private:
        PhotoAssetCollection* m_collection;
        int m_position;
    };
    Iterator begin() { return Iterator(this, 0); }
    Iterator end() { return Iterator(this, count()); }

private:
    Error outOfRange(int position, bool inclusive) const;

    PhotoFetchResult m_fetchResult;
    int m_iteratorIndex = 0;
    std::map<int, PhotoAsset> m_cache;
};

}  // namespace lumo
