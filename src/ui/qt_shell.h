#pragma once
// Opening a web address with the system's handler. Tests install their own handler so that
// nothing leaves the machine.

#include <functional>
#include <string>

namespace cfq {

using TShell_Open_Handler = std::function<void(const std::string& url)>;

// Opens `url` with the system's web handler; nothing is reported when that fails.
void Shell_Open(const std::string& url);

// Replaces the handler (an empty one restores the system's) and returns the previous one.
TShell_Open_Handler Install_Shell_Open_Handler(TShell_Open_Handler handler);

}  // namespace cfq
