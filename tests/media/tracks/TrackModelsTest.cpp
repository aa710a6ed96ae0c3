/*
 * Tests equality and hashing of the audio and subtitle track models, and the turning of language
 * codes into names a user reads. The language tests swap the process-wide default locale through a
 * scoped guard, since the names come out in that locale's language. The last test goes the whole
 * way: it writes one movie with a language tag and one without, opens both as assets and asks
 * their video tracks for the name.
 */
#include "tracks/AudioTrackInfoModel.h"
#include "tracks/SubtitleTrackInfoModel.h"
#include "tracks/TrackLanguage.h"

#include "support/RawVideoMovies.h"
#include "support/TemporaryDirectory.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// Puts the previous default locale back when its scope ends, so a test that leaves early through a
// failed ASSERT does not pass its language on to later tests.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// The language has to count in both operator== and qHash: the two models agree in their other
// fields, and one has no language while the other has "en".
TEST(TrackModelsTest, AudioModelsDifferingOnlyInLanguageAreUnequal) {
    const AudioTrackInfoModel untagged(1, QStringLiteral("Main"), QStringLiteral("aac"), 2, 48000, std::nullopt, true);
    const AudioTrackInfoModel english(1, QStringLiteral("Main"), QStringLiteral("aac"), 2, 48000, QStringLiteral("en"), true);
    EXPECT_FALSE(untagged == english);
    EXPECT_NE(qHash(untagged), qHash(english));
    AudioTrackInfoModel copy = english;
    EXPECT_TRUE(copy == english);
    EXPECT_EQ(qHash(copy), qHash(english));
    copy.isEnabled = false;
    EXPECT_FALSE(copy == english);
}

TEST(TrackModelsTest, SubtitleModelsWithEqualFieldsAreEqual) {
    const SubtitleTrackInfoModel a(3, QStringLiteral("Subs"), QStringLiteral("3"), std::nullopt, std::nullopt, false);
    const SubtitleTrackInfoModel b(3, QStringLiteral("Subs"), QStringLiteral("3"), std::nullopt, std::nullopt, false);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
    const SubtitleTrackInfoModel withFile(3, QStringLiteral("Subs"), QStringLiteral("3"), std::nullopt,
                                          QUrl::fromLocalFile(QStringLiteral("/tmp/a.srt")), false);
    EXPECT_FALSE(a == withFile);
    EXPECT_EQ(a.id(), 3);
}

// "fra" and "fre" are the two ISO 639-2 codes for French, and both must give the same name. The
// inner blocks end each locale before the next one is set.
TEST(TrackModelsTest, LanguageNamesInTheInterfaceLanguage) {
    {
        DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(languageName(QStringLiteral("fra")), std::optional<QString>(QStringLiteral("French")));
        EXPECT_EQ(languageName(QStringLiteral("fre")), std::optional<QString>(QStringLiteral("French")));
        EXPECT_EQ(languageName(QStringLiteral("deu")), std::optional<QString>(QStringLiteral("German")));
    }
    {
        DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(languageName(QStringLiteral("fra")), std::optional<QString>(QStringLiteral("Französisch")));
    }
    // An empty code, "und" (undetermined) and the private-use code "qqq" give no name at all,
    // rather than the code itself.
    EXPECT_FALSE(languageName(QString()).has_value());
    EXPECT_FALSE(languageName(QStringLiteral("und")).has_value());
    EXPECT_FALSE(languageName(QStringLiteral("qqq")).has_value());
}

TEST(TrackModelsTest, TrackLanguageNameReadsTheTrackTag) {
    test::TemporaryDirectory directory;
    test::RawVideoMovieOptions options;
    // Tags the first video stream as French; the second movie is made without this option.
    options.outputOptions = {"-metadata:s:v:0", "language=fra"};
    const std::string tagged = directory.file("tagged.mov");
    ASSERT_EQ(test::makeRawVideoMovie(tagged, options), "");
    const std::string untagged = directory.file("untagged.mov");
    ASSERT_EQ(test::makeRawVideoMovie(untagged, test::RawVideoMovieOptions{}), "");

    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    const auto taggedTracks = Asset::assetWithPath(tagged)->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(taggedTracks.size(), 1u);
    EXPECT_EQ(trackLanguageName(taggedTracks[0]), std::optional<QString>(QStringLiteral("Französisch")));
    const auto untaggedTracks = Asset::assetWithPath(untagged)->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(untaggedTracks.size(), 1u);
    EXPECT_FALSE(trackLanguageName(untaggedTracks[0]).has_value());
}

}  // namespace
