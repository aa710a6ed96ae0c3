// The processes of a GUI test program: CTest runs its cases side by side, one
// process each, so every process keeps Qt's caches (the graphical effects'
// shaders among them) in a folder of its own, which goes when the process
// ends; no process reads what another is still writing.

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <array>
#include <cstdio>

namespace lumo {
namespace {

constexpr const char* kReport = "cache folder: ";

// Run by the test below, in processes of their own: writes into the cache
// folder and says where it is.
TEST(GuiTestMain, DISABLED_ReportsItsCacheFolder) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    QFile file(folder + QStringLiteral("/written.qsb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("not a shader"), 12);
    std::printf("%s%s\n", kReport, qPrintable(folder));
    std::fflush(stdout);
}

QString reportedFolder(const QByteArray& output) {
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(kReport))
            return QString::fromUtf8(line.mid(int(qstrlen(kReport))));
    }
    return {};
}

TEST(GuiTestMain, EachProcessKeepsItsCacheInAFolderOfItsOwnThatGoesWithIt) {
    std::array<QProcess, 2> children;
    for (QProcess& child : children) {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=GuiTestMain.DISABLED_ReportsItsCacheFolder")});
    }
    std::array<QString, 2> folders;
    for (size_t i = 0; i < children.size(); ++i) {
        ASSERT_TRUE(children[i].waitForFinished(60000));
        ASSERT_EQ(children[i].exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(children[i].exitCode(), 0);
        folders[i] = reportedFolder(children[i].readAllStandardOutput());
        ASSERT_FALSE(folders[i].isEmpty());
    }
    EXPECT_NE(folders[0], folders[1]);
    const QString ours = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString shared = QDir::homePath() + QStringLiteral("/.cache/");
    EXPECT_FALSE(ours.startsWith(shared)) << ours.toStdString();
    for (const QString& folder : folders) {
        EXPECT_NE(folder, ours);
        EXPECT_FALSE(folder.startsWith(shared)) << folder.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    }
}

}  // namespace
}  // namespace lumo
