#pragma once
// The device update dialog: device address, what to update, the echo check, the update
// script and the start of the external updater.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <filesystem>
#include <memory>

#include "ui/qt_form.h"
#include "update/send_ping.h"

namespace cfq {

class TFBoot : public TForm {
  Q_OBJECT

 public:
  explicit TFBoot(QWidget* parent = nullptr);

  void Set_Lang() override;
  // The four field texts joined by ".", as typed.
  std::string Typed_Address() const;

 public slots:
  void Btn_UpdateClick();
  // Cancel, Escape and the close box; during the echo check they end it and nothing starts.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  // Sizes the captioned controls, and the window, for the texts of the language.
  void Fit_Texts();
  int Client_Width = 0;

 public:
  int Form_Type = 1;  // 1: update over Ethernet, the only kind this converter uses
  int ping_res = Ping_No_Answer;

  QWidget* P_IP_Address = nullptr;
  QWidget* P_Options = nullptr;
  QWidget* P_Button = nullptr;
  QWidget* P_Serial = nullptr;
  QWidget* P_Eth_Search = nullptr;
  QLabel* L_IP_Address = nullptr;
  std::array<QLineEdit*, 4> E_IP{};
  QLabel* L_Update_Option = nullptr;
  QComboBox* CB_Update_Options = nullptr;
  QCheckBox* CB_Update_Option_Read_Back = nullptr;
  QPushButton* Btn_Cancel = nullptr;
  QPushButton* Btn_Update = nullptr;

  // What the update button uses; tests replace the echo environment, the updater and its
  // time limit.
  std::unique_ptr<TEcho_Client> Echo_Client;
  TPing_Env Ping_Env;
  std::filesystem::path Updater_Program;  // empty: Ethernet_Update beside the program file
  int Updater_Limit_Ms;

 private:
  bool checking_ = false;    // the echo check runs
  bool stop_check_ = false;  // the window was closed during it
};

// The updater's file name on this platform.
const char* Updater_File_Name();

}  // namespace cfq
