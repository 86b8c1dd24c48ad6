#pragma once
// Identity of this configurator, shown by the main window, every dialog and the About box.

#include <string_view>

namespace cfq {

inline constexpr std::string_view SW_Code = "CFQK41";
inline constexpr std::string_view SW_Desc = "EtherCAT Master / Modbus TCP Master - Converter";
inline constexpr std::string_view SW_Version = "1.000";
inline constexpr std::string_view SW_Document_Code = "UMQK41";

}  // namespace cfq
