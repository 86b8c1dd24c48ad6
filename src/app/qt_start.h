#pragma once

namespace cfq {

// Builds the application objects, shows the main window and runs the message loop.
int Run_Configurator(int argc, char** argv);

}  // namespace cfq
