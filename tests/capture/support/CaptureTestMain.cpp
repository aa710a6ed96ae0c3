// main() for the capture tests: a Qt core application object, so that work
// queued for the GUI thread runs when a test waits for it.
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
