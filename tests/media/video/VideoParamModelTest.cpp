/*
 * Tests a set of optional video choices as seen from C++, from Qt's property system and from
 * scripts. A choice that was not made reads as an invalid QVariant, which a script sees as
 * undefined, and writing that same emptiness back clears the choice. Choices of an enum type
 * travel as their raw text.
 */
#include "video/VideoParamModel.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// QObject::property() also answers with an invalid value for an unknown name; the next test reads
// the same seven names with values, which shows that they exist.
TEST(VideoParamModelTest, AbsentChoicesAreUndefinedForQml) {
    VideoParamModel model;
    for (const char* name : {"inputVideo3DFormat", "outputVideo3DFormat", "outputResolutionType", "outputBitrateType",
                             "outputVideoCodec", "outputVideoFileType", "outputSwapLeftRightEyes"})
        EXPECT_FALSE(model.property(name).isValid()) << name;
    EXPECT_FALSE(model.outputVideoCodec().has_value());
}

TEST(VideoParamModelTest, InitialiserStoresEveryValue) {
    VideoParamModel model(Video3DFormat::hsbs, Video3DFormat::mvhevc, ResolutionType::res_4K, VideoBitrateType::low,
                          VideoCodec::h264, VideoFileType::MP4, false);
    EXPECT_EQ(model.property("inputVideo3DFormat").toString(), QStringLiteral("hsbs"));
    EXPECT_EQ(model.property("outputVideo3DFormat").toString(), QStringLiteral("mvhevc"));
    EXPECT_EQ(model.property("outputResolutionType").toString(), QStringLiteral("res_4K"));
    EXPECT_EQ(model.property("outputBitrateType").toString(), QStringLiteral("low"));
    EXPECT_EQ(model.property("outputVideoCodec").toString(), QStringLiteral("h264"));
    EXPECT_EQ(model.property("outputVideoFileType").toString(), QStringLiteral("MP4"));
    // Present and false is a choice of its own.
    ASSERT_TRUE(model.property("outputSwapLeftRightEyes").isValid());
    EXPECT_FALSE(model.property("outputSwapLeftRightEyes").toBool());
    EXPECT_EQ(model.outputSwapLeftRightEyes(), std::optional<bool>(false));
}

// Setting and clearing each emit the change signal, hence the count of 2. An invalid QVariant
// stands for "no choice", like std::nullopt in the C++ setter.
TEST(VideoParamModelTest, WritesThroughQmlSetAndClearChoices) {
    VideoParamModel model;
    QSignalSpy changes(&model, &VideoParamModel::outputResolutionTypeChanged);
    ASSERT_TRUE(model.setProperty("outputResolutionType", QStringLiteral("res_720p")));
    EXPECT_EQ(model.outputResolutionType(), std::optional(ResolutionType::res_720p));
    ASSERT_TRUE(model.setProperty("outputResolutionType", QVariant()));
    EXPECT_FALSE(model.outputResolutionType().has_value());
    EXPECT_EQ(changes.count(), 2);
    // A text that is no raw value chooses nothing.
    model.setProperty("outputVideoCodec", QStringLiteral("H.265"));
    EXPECT_FALSE(model.outputVideoCodec().has_value());
    model.setOutputSwapLeftRightEyes(true);
    EXPECT_TRUE(model.property("outputSwapLeftRightEyes").toBool());
    model.setOutputSwapLeftRightEyes(std::nullopt);
    EXPECT_FALSE(model.property("outputSwapLeftRightEyes").isValid());
}

TEST(VideoParamModelTest, ScriptsSeeUndefinedForAbsentChoices) {
    // QJSEngine needs a living application object, and Qt allows one at a time. QCoreApplication
    // keeps a reference to argc and uses argv, so both are declared before it and outlive it.
    int argc = 1;
    char name[] = "media_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QJSEngine engine;
    VideoParamModel model(std::nullopt, Video3DFormat::fou);
    // Without this the engine would take ownership of a parentless object, and its garbage
    // collector could delete a model that lives on the stack.
    QJSEngine::setObjectOwnership(&model, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("params"), engine.newQObject(&model));
    EXPECT_TRUE(engine.evaluate(QStringLiteral("params.inputVideo3DFormat === undefined")).toBool());
    EXPECT_TRUE(engine.evaluate(QStringLiteral("params.outputVideo3DFormat === 'fou'")).toBool());
    // Assigning undefined clears a choice, while false is stored as one. The strict comparison
    // further down tells false from undefined.
    engine.evaluate(QStringLiteral("params.outputVideo3DFormat = undefined; params.outputSwapLeftRightEyes = false"));
    EXPECT_FALSE(model.outputVideo3DFormat().has_value());
    EXPECT_EQ(model.outputSwapLeftRightEyes(), std::optional<bool>(false));
    EXPECT_TRUE(engine.evaluate(QStringLiteral("params.outputSwapLeftRightEyes === false")).toBool());
}

}  // namespace
