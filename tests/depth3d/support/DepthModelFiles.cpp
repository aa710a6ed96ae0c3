/*
 * Makes test models by running Python generator scripts as child processes, with the model options
 * passed as command line arguments.
 */
#include "depth3d/support/DepthModelFiles.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace lumo::test {

bool runModelGenerator(const char* script, const QStringList& arguments) {
    QProcess process;
    // With standard error merged in, readAll() below carries Python's own error text into the
    // failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QString::fromLocal8Bit(script)} + arguments);
    // waitForFinished() is also false when the process could not start. The exit code has a
    // meaning only after a normal exit, so that is checked first.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << script << " failed (are python3-onnx and python3-numpy installed?): "
                      << process.readAll().toStdString();
        return false;
    }
    return true;
}

bool writeDepthModel(const std::string& path, const DepthModelOptions& options) {
    // The row step is passed along so that the model and the tests' expected values use the same
    // constant.
    return runModelGenerator(LUMO_DEPTH_MODEL_GENERATOR,
                             {QString::fromStdString(path), QStringLiteral("--input-name"),
                              QString::fromStdString(options.inputName), QStringLiteral("--output-name"),
                              QString::fromStdString(options.outputName), QStringLiteral("--rank"),
                              QString::number(options.rank), QStringLiteral("--row-step"),
                              QString::number(double(kDepthModelRowStep))});
}

}  // namespace lumo::test
