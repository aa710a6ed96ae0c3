/*
 * Builds an asset from a library row; its thumbnail stays null.
 */
#include "library/PhotoAsset.h"

namespace lumo {

PhotoAsset::PhotoAsset(const PhotoAssetRecord& record, std::optional<int> index)
    : identifier(QString::fromStdString(record.localIdentifier)), index(index), phAsset(record) {}

}  // namespace lumo
