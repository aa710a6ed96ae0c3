// main() for tests that need a Qt core application object (an event loop on
// the main thread for the work the code under test posts there).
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
