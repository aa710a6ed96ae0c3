#include "depth3d/support/DepthModelFiles.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace lumo::test {

bool writeDepthModel(const std::string& path, const DepthModelOptions& options) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(LUMO_DEPTH_MODEL_GENERATOR), QString::fromStdString(path),
                   QStringLiteral("--input-name"), QString::fromStdString(options.inputName),
                   QStringLiteral("--output-name"), QString::fromStdString(options.outputName),
                   QStringLiteral("--rank"), QString::number(options.rank),
                   QStringLiteral("--row-step"), QString::number(double(kDepthModelRowStep))});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "generate_depth_model.py failed (is python3-onnx installed?): "
                      << process.readAll().toStdString();
        return false;
    }
    return true;
}

}  // namespace lumo::test
