/*
 * Program entry: all work is handed to Run_Configurator.
 */
#include "app/qt_start.h"

int main(int argc, char** argv) { return cfq::Run_Configurator(argc, argv); }
