#pragma once
// Starting the external updater and waiting for it.

#include <string>
#include <vector>

namespace cfq {

inline constexpr int Start_Program_Limit_Ms = 150000;

// Runs `NomeSW` with the command line `Parameter` and waits until it ends or `limit_ms` have
// passed since the start, checking its state every 10 ms; a program still running then is
// left running. A program that cannot be started returns at once; nothing is reported and
// the exit status is not looked at. `tipo` asks for a hidden window, which has no meaning
// for programs started on this platform.
// `working_folder`, when not empty, is the folder the program starts in.
void Start_Program(const std::string& NomeSW, const std::string& Parameter, bool tipo,
                   int limit_ms = Start_Program_Limit_Ms, const std::string& working_folder = {});

// The arguments of a command line: blanks separate them, double quotes group blanks into
// one argument and are removed.
std::vector<std::string> Split_Command_Line(const std::string& line);

}  // namespace cfq
