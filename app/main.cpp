/*
 * Passes the program arguments on and returns the application's exit code.
 */
#include "shell/AppQmlModules.h"
#include "shell/LumoStereoShooterApp.h"

int main(int argc, char* argv[]) { return lumo::LumoStereoShooterApp::main(argc, argv); }
