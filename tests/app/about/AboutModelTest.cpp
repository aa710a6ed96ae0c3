// The about page's version and release-date lines from the information
// dictionary, and the companion row's store page.

#include "about/AboutModel.h"

#include "app/support/FakeSystemServices.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Each row builds a new model from one information dictionary and checks the version and date
// lines together. The gaps act differently: a missing or non-string build number hides the version
// and empties both lines, while a missing or non-string date leaves the version shown and the date
// line ending right after its label.
TEST(AboutModel, VersionAndReleaseDateLines) {
    struct Case {
        // An empty optional means there is no dictionary at all, which gives the same result as
        // one without a build number.
        std::optional<QVariantMap> info;
        bool shown;
        QString version;
        QString releaseDate;
    };
    const QVariantMap full{{"CFBundleShortVersionString", "2.1.0"}, {"CFBundleVersion", "45"}, {"BuildDate", "2024-06-01"}};
    QVariantMap noBuild = full;
    noBuild.remove("CFBundleVersion");
    QVariantMap noDate = full;
    noDate.remove("BuildDate");
    QVariantMap numericBuild = full;
    // The integer 45, not the string "45". QVariant would turn it into text on request, so this
    // row holds the model to the stored type.
    numericBuild["CFBundleVersion"] = 45;
    QVariantMap numericDate = full;
    numericDate["BuildDate"] = 20240601;
    const Case table[] = {
        {full, true, "Version 2.1.0 (Build 45)", "Release Date: 2024-06-01"},
        {noBuild, false, "", ""},
        {numericBuild, false, "", ""},
        {std::nullopt, false, "", ""},
        {noDate, true, "Version 2.1.0 (Build 45)", "Release Date: "},
        {numericDate, true, "Version 2.1.0 (Build 45)", "Release Date: "},
    };
    test::FakeSystemServices services;
    int row = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(row++);
        const AboutModel model(c.info, AppConfiguration::defaults(), services);
        EXPECT_EQ(model.showsVersion(), c.shown);
        EXPECT_EQ(model.versionLine(), c.version);
        EXPECT_EQ(model.releaseDateLine(), c.releaseDate);
        // Expected even in the row without a dictionary, so the name can't depend on one.
        EXPECT_EQ(model.applicationName(), QStringLiteral("StereoShooter"));
    }
}

// The fake services record what was opened, and the notice signal carries what could not be. Each
// row sets the companion's address and whether a program exists for it, then presses the link
// once.
TEST(AboutModel, CompanionComesFromConfiguration) {
    struct Case {
        const char* address;
        bool opens;
        int opened;
    };
    const Case table[] = {
        {"https://apps.example.org/app/id7", true, 1},
        {"https://apps.example.org/app/id7", false, 0},
        {"::not an address", true, 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.address);
        test::FakeSystemServices services;
        // With no openable scheme left, the fake acts like a computer that has no program for the
        // address.
        if (!c.opens)
            services.openableSchemes.clear();
        AppConfiguration configuration = AppConfiguration::defaults();
        configuration.companionName = QStringLiteral("Reel");
        configuration.companionStoreAddress = QString::fromLatin1(c.address);
        AboutModel model(std::nullopt, configuration, services);
        EXPECT_EQ(model.companionName(), QStringLiteral("Reel"));
        EXPECT_EQ(model.companionDescription(), QStringLiteral("2D/3D/Spatial/Immersive Video Player"));
        QStringList notices;
        // Connected before the page is opened, since a notice sent earlier than the connection
        // would be lost.
        QObject::connect(&model, &AboutModel::notice, [&](const QString& text) { notices << text; });
        model.openCompanionPage();
        // Two rows open nothing, for different reasons. The second has a good address but no
        // program and gives one notice. The third starts with ':' and is no address, so it gives
        // neither an opened page nor a notice.
        ASSERT_EQ(services.opened.size(), c.opened);
        // An address nothing opens is named in the window instead.
        EXPECT_EQ(notices.size(), c.address[0] != ':' && !c.opens ? 1 : 0);
        if (!notices.isEmpty()) {
            EXPECT_EQ(notices.first(), QStringLiteral("No program on this computer opens this address:\n") +
                                           QString::fromLatin1(c.address));
        }
        if (c.opened) {
            EXPECT_EQ(services.opened.first(), QUrl(QString::fromLatin1(c.address)));
        }
    }
}

}  // namespace
}  // namespace lumo
