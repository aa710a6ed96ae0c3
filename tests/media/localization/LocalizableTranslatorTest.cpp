// The application's string table: it loads, the keys that are not meant to be
// read give English a user can read, keys it lacks come back unchanged, and a
// table that cannot be read leaves nothing half loaded.

#include "localization/LocalizableTranslator.h"

#include "support/TemporaryDirectory.h"
#include "vocabulary/Localized.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>

namespace lumo {
namespace {

class LocalizableTranslatorTest : public ::testing::Test {
protected:
    int m_argc = 1;
    char m_name[11] = "media_test";
    char* m_argv[2] = {m_name, nullptr};
};

QJsonObject englishTable() {
    QFile file(LocalizableTranslator::englishTablePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST_F(LocalizableTranslatorTest, TheEnglishTableLoadsEveryEntry) {
    LocalizableTranslator translator;
    QString error;
    ASSERT_TRUE(translator.loadTable(LocalizableTranslator::englishTablePath(), &error)) << error.toStdString();
    EXPECT_FALSE(translator.isEmpty());
    EXPECT_EQ(translator.count(), englishTable().size());
}

// A text still reading like a key ("... Desc", "... Tips") or left empty
// would reach the screen as it stands.
TEST_F(LocalizableTranslatorTest, EveryTextOfTheTableIsReadable) {
    const QJsonObject table = englishTable();
    ASSERT_FALSE(table.isEmpty());
    for (auto entry = table.begin(); entry != table.end(); ++entry) {
        const QString text = entry.value().toString();
        SCOPED_TRACE(entry.key().toStdString());
        EXPECT_FALSE(text.trimmed().isEmpty());
        EXPECT_NE(text, entry.key());
        EXPECT_FALSE(text.endsWith(QStringLiteral("Desc"), Qt::CaseInsensitive));
        EXPECT_FALSE(text.endsWith(QStringLiteral("Tips"), Qt::CaseInsensitive));
    }
}

TEST_F(LocalizableTranslatorTest, InstalledKeysGiveEnglishAndOtherTextsComeBackUnchanged) {
    EXPECT_EQ(localized("Exoprting..."), "Exoprting...");  // nothing installed yet
    QCoreApplication application(m_argc, m_argv);
    ASSERT_TRUE(LocalizableTranslator::installForApplication());

    struct Case {
        const char* key;
        const char* shown;  // nullptr: a readable text of the table's own
    };
    const Case cases[] = {
        {"Exoprting...", "Exporting..."},
        {"Compatability Mode", "Compatibility Mode"},
        {"StereoShooter Description", nullptr},
        {"Spatial Video Devices Desc", nullptr},
        {"Export Tips", nullptr},
        {"Cancel Batch Transcoding Tips", nullptr},
        {"Medium bitrate desc", nullptr},
        // Keys that read as they stand are not in the table.
        {"Cancel", "Cancel"},
        {"Spatial Photo", "Spatial Photo"},
        {"No Such Key In Any Table", "No Such Key In Any Table"},
    };
    const QJsonObject table = englishTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString shown = localized(c.key);
        if (c.shown) {
            EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        } else {
            EXPECT_NE(shown, QString::fromUtf8(c.key));
            EXPECT_EQ(shown, table.value(QString::fromUtf8(c.key)).toString());
        }
    }
    // Only the application's own context is answered.
    EXPECT_EQ(QCoreApplication::translate("PermissionsKit", "Exoprting..."), "Exoprting...");
    // A counted text still has its count filled in.
    EXPECT_EQ(localized("%n dropped", 3), "3 dropped");
}

TEST_F(LocalizableTranslatorTest, InstallingAgainKeepsOneTableAndNeedsAnApplication) {
    EXPECT_FALSE(LocalizableTranslator::installForApplication());
    for (int round = 0; round < 2; ++round) {
        // Each application gets its table; the one before went with its application.
        QCoreApplication application(m_argc, m_argv);
        EXPECT_TRUE(LocalizableTranslator::installForApplication());
        EXPECT_TRUE(LocalizableTranslator::installForApplication());
        EXPECT_EQ(application.findChildren<QTranslator*>().size(), 1);
        EXPECT_EQ(localized("Exoprting..."), "Exporting...");
    }
    EXPECT_EQ(localized("Exoprting..."), "Exoprting...");
}

TEST_F(LocalizableTranslatorTest, AnUnreadableTableLeavesTheTranslatorEmpty) {
    test::TemporaryDirectory directory;
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file at all
    };
    const Case cases[] = {
        {"missing.json", nullptr},
        {"broken.json", "{\"Export Tips\": \"Keep the app open"},
        {"list.json", "[\"Export Tips\", \"Keep the app open\"]"},
        {"number.json", "{\"Export Tips\": \"Keep the app open\", \"Exoprting...\": 3}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = directory.file(c.name);
        if (c.content)
            std::ofstream(path) << c.content;
        LocalizableTranslator translator;
        ASSERT_TRUE(translator.loadTable(LocalizableTranslator::englishTablePath()));
        QString error;
        EXPECT_FALSE(translator.loadTable(QString::fromStdString(path), &error));
        EXPECT_TRUE(error.startsWith(QString::fromStdString(path))) << error.toStdString();
        EXPECT_TRUE(translator.isEmpty());
        EXPECT_TRUE(translator.translate("Localizable", "Exoprting...").isNull());
    }
}

}  // namespace
}  // namespace lumo
