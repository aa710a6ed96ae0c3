// main() for the camera control models: a core application for queued work,
// no display.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/ProcessTemporaryFolder.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const lumo::test::ProcessTemporaryFolder temporary(argv[0]);
    if (!temporary.isValid())
        return 1;
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
