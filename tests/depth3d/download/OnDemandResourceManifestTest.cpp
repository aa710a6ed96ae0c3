/*
 * Checks how a JSON manifest of downloadable resources is parsed. A small builder fills a one-tag,
 * one-resource, one-file document, so a test can vary a single field and keep the rest valid. The
 * first test reads every level back, from tag to resource to file pin; the next feeds in bad
 * names, sizes and digests and expects one error kind for them. The last parses the manifest at
 * the bundle's own path, so a broken edit to that file fails here.
 */
#include "download/OnDemandResourceManifest.h"

#include "download/OnDemandResourceBundle.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// 64 lowercase hex digits, the text form of a 32-byte SHA-256. Lowercase matters because
// QByteArray::toHex() writes lowercase and the result is compared with this string directly.
const char* kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The size goes in without quotes, so "1.5" or "1e12" arrives as a JSON number and not as a
// string; the other three values are placed inside quotes.
QByteArray manifestWith(const QString& resource, const QString& file, const QString& size, const QString& digest) {
    return QStringLiteral(R"({"tags": {"T": [{"resource": "%1", "files": [{"name": "%2", "size": %3, "sha256": "%4"}]}]}})")
        .arg(resource, file, size, digest)
        .toUtf8();
}

TEST(OnDemandResourceManifestTest, ReadsTagsResourcesAndPinnedFiles) {
    Result<OnDemandResourceManifest> manifest =
        OnDemandResourceManifest::fromJson(manifestWith("Depth.mlmodelc", "model.onnx", "1234", kDigest));
    ASSERT_TRUE(manifest.ok()) << manifest.error().description;
    EXPECT_TRUE(manifest.value().hasTag("T"));
    EXPECT_FALSE(manifest.value().hasTag("other"));
    // Asking for an unknown tag yields an empty list, so a lookup needs no hasTag() call first.
    EXPECT_TRUE(manifest.value().resources("other").empty());
    const auto& resources = manifest.value().resources("T");
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].name, "Depth.mlmodelc");
    ASSERT_EQ(resources[0].files.size(), 1u);
    EXPECT_EQ(resources[0].files[0].name, "model.onnx");
    EXPECT_EQ(resources[0].files[0].size, 1234);
    EXPECT_EQ(resources[0].files[0].sha256.toHex(), QByteArray(kDigest));
}

TEST(OnDemandResourceManifestTest, RefusesNamesThatLeaveTheStoreAndBadPins) {
    struct Case {
        const char* name;
        QByteArray json;
    };
    // Each row spoils one field of an otherwise valid manifest, so a refusal can be traced to that
    // field. The last two rows replace the whole document: one is cut-off JSON, the other is valid
    // JSON without "tags".
    const std::vector<Case> cases = {
        {"parent resource", manifestWith("..", "model.onnx", "1", kDigest)},
        {"path in resource", manifestWith("a/b", "model.onnx", "1", kDigest)},
        {"parent in file", manifestWith("Depth", "../model.onnx", "1", kDigest)},
        {"hidden file", manifestWith("Depth", ".model", "1", kDigest)},
        {"absolute file", manifestWith("Depth", "/etc/passwd", "1", kDigest)},
        {"empty file name", manifestWith("Depth", "", "1", kDigest)},
        {"zero size", manifestWith("Depth", "model.onnx", "0", kDigest)},
        {"fractional size", manifestWith("Depth", "model.onnx", "1.5", kDigest)},
        {"huge size", manifestWith("Depth", "model.onnx", "1e12", kDigest)},
        {"short digest", manifestWith("Depth", "model.onnx", "1", "abcd")},
        {"not hex", manifestWith("Depth", "model.onnx", "1", QString(64, u'z'))},
        {"not json", "{"},
        {"no tags", "{}"},
    };
    for (const Case& row : cases) {
        // Names the row in a failure message. The ASSERT below leaves the whole test, so rows
        // after a failing one are not tried.
        SCOPED_TRACE(row.name);
        Result<OnDemandResourceManifest> manifest = OnDemandResourceManifest::fromJson(row.json);
        ASSERT_FALSE(manifest.ok());
        EXPECT_EQ(manifest.error().kind, ErrorKind::InvalidInput);
    }
}

TEST(OnDemandResourceManifestTest, ShippedManifestReads) {
    Result<OnDemandResourceManifest> shipped =
        OnDemandResourceManifest::fromFile(QString::fromLatin1(OnDemandResourceBundle::kShippedManifest));
    ASSERT_TRUE(shipped.ok()) << shipped.error().description;
}

}  // namespace
}  // namespace lumo
