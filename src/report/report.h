#pragma once
// The commissioning report: one self-contained HTML page (inline style, no scripts, no
// outside files) recording what a project puts into the device, for the customer's files.

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace cfq {

// A project file that cannot be read or lacks what the report needs; the message names it.
class TReport_Stop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The report of the project in `project_folder`, from its saved files: communication
// parameters, EtherCAT slaves with their process data, enabled CoE objects and init commands,
// the Modbus rules, the data map picture and findings, and the bank files of bin when they are
// the compile of the current files.
// `created` is the date shown. Texts come from the message table; values as typed.
// Throws TReport_Stop when a project file is not well-formed or cannot be read.
std::string Commissioning_Report(const std::filesystem::path& project_folder, const std::string& created);

// Where the main window and `cfqk41 report` put the report: inside the project folder.
std::filesystem::path Report_File_Of(const std::filesystem::path& project_folder);

// Writes the report of the project to `file` atomically; throws TReport_Stop or TFile_Error.
void Write_Commissioning_Report(const std::filesystem::path& project_folder, const std::filesystem::path& file,
                                const std::string& created);

// A moment as local time "YYYY-MM-DD HH:MM", as the report shows dates.
std::string Local_Time_Text(std::chrono::system_clock::time_point moment);

// CRC-32 as zip and the common checksum tools compute it (reflected polynomial 0xEDB88320).
std::uint32_t Crc32(std::string_view bytes);

}  // namespace cfq
