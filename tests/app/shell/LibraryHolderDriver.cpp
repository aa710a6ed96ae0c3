// Another copy of the application as the photo library sees it: the
// process's library opened at the folder given (its media in "Media"
// there), as a running copy has it ("driver: holding", or "driver: not
// held: ..." and exit code 3). A line "closing" on standard input marks it
// as a quit does when it begins ("driver: closing"); the end of the input
// ends the process, and with it the lock.

#include "photos/PhotoLibrary.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <library folder>\n", argv[0]);
        return 2;
    }
    lumo::PhotoLibrary::Options options;
    options.folder = argv[1];
    lumo::PhotoLibrary::setSharedOptions(options);
    const auto opened = lumo::PhotoLibrary::shared();
    if (!opened.ok()) {
        std::printf("driver: not held: %s\n", opened.error().description.c_str());
        return 3;
    }
    std::printf("driver: holding\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "closing") {
            lumo::PhotoLibrary::markSharedClosing();
            std::printf("driver: closing\n");
            std::fflush(stdout);
        }
    }
    // Gone at once, as a process the kernel ends: the lock goes with it.
    ::_exit(0);
}
