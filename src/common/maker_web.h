#pragma once
// The maker's web presence: the one place that names its host. The version check and the
// download pages build their addresses from Maker_Web_Host as well.

#include <string>
#include <string_view>

#include "common/sw_info.h"

namespace cfq {

inline constexpr std::string_view Maker_Web_Host = "www.example.com";

// The address as shown to the user (window caption, web label, About box).
inline constexpr std::string_view Maker_Web_Address = Maker_Web_Host;

// The maker's home page; plain scheme, the page tells which program sent the user.
inline std::string Maker_Home_Page_Url() {
  return "http://" + std::string(Maker_Web_Host) + "/HOME/default.asp?frompg=" + std::string(SW_Code);
}

// The version query: answers a line such as "VER. 1.002".
inline std::string Version_Query_Url() {
  return "http://" + std::string(Maker_Web_Host) + "/home/download/GetversionSW.asp?nomesw=" + std::string(SW_Code);
}

// The download page the new-version notices link to.
inline std::string Download_Page_Url() { return "http://" + std::string(Maker_Web_Host) + "/Home/download/download.asp#GWQK41"; }

// The main window's caption: the web address and the product; it ends with one blank.
inline std::string Main_Caption() {
  return std::string(Maker_Web_Address) + " - Configurator " + std::string(SW_Code) +
         " - EtherCAT Master / Modbus TCP Master ";
}

}  // namespace cfq
