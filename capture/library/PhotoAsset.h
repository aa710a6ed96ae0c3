#pragma once

#include "photos/PhotoAssetRecord.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <optional>

namespace lumo {

// One library item as a value: its identifier, where it sat in the
// collection it came from, the library's row, and a thumbnail its owner
// fills in later. Identified and hashed by identifier; two values are equal
// when identifiers and favourite flags are (no row counts as not favourite).
struct PhotoAsset {
    QString identifier;
    std::optional<int> index;
    std::optional<PhotoAssetRecord> phAsset;
    QImage thumbnail;  // null until filled in

    PhotoAsset() = default;
    PhotoAsset(const PhotoAssetRecord& record, std::optional<int> index);

    const QString& id() const { return identifier; }
    bool isFavorite() const { return phAsset && phAsset->favorite; }
    bool operator==(const PhotoAsset& other) const {
        return identifier == other.identifier && isFavorite() == other.isFavorite();
    }
};

}  // namespace lumo

template <>
struct std::hash<lumo::PhotoAsset> {
    std::size_t operator()(const lumo::PhotoAsset& asset) const { return qHash(asset.identifier); }
};
