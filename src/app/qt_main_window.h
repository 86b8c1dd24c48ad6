#pragma once
// The main window: the numbered steps of the work on one converter project. It owns every
// dialog of the program; each is created once, right after the window, and lives until the
// end.

#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <filesystem>
#include <string>

#include "ui/qt_form.h"

namespace cfq {

class TFNew_Project;
class TFOpenConf;
class TFAbout;
class TFSoftOptions;
class TFParGen;
class TFEtherCATMaster;
class TFEtherCATMaster_SelectDev;
class TFCatalog;
class TFEtherCATMaster_Slots;
class TFEtherCATMaster_PDO_Mapping;
class TFEtherCATMaster_PDO_Map_Insert;
class TFBoot;
class TFModbus_TCP_Master_Set_Access;
class TFDownloadProgress;

class TFTesseleFirmWare : public QWidget {
  Q_OBJECT

 public:
  // Runs the creation step with the workspace of the program in `program_folder`, then
  // creates the dialogs.
  explicit TFTesseleFirmWare(const std::filesystem::path& program_folder);
  ~TFTesseleFirmWare() override;

  void Set_Lang();
  // Every window takes its texts from the message table again.
  void Change_Language();
  // Writes the settings file; a failure is shown in an error box. True when written.
  bool Save_Setting();
  void Set_Files();
  void Create_New_Project();
  void Open_Project();
  void Update_Device();
  // Writes the commissioning report into the project folder and opens it with the desktop's
  // viewer.
  void Write_Report();
  // The handler of every step and option button.
  void Btn_Click(QObject* sender);
  // Enables Timer_Update exactly when internet use and update checks are both on.
  void Set_Update_Timer();

  QLabel* L_SW_Code;
  QLabel* L_SW_Desc;
  QLabel* L_Begin;
  QLabel* L_Name_Conf;
  QLabel* L_Name_Conf_L2;
  std::array<QLabel*, 8> L_Step{};  // L_Step_1 .. L_Step_8; 6 to 8 stay hidden
  QPushButton* Btn_New;
  QPushButton* Btn_Open;
  QPushButton* Btn_Prm_Gen;
  QPushButton* Btn_EtherCAT_Set_Access;
  QPushButton* Btn_Modbus_Set_Access;
  QPushButton* Btn_CreateBin;
  QPushButton* Btn_Report;
  QPushButton* Btn_Info;
  QPushButton* Btn_Opz;
  QPushButton* Btn_Close;
  TClick_Label* L_Quorlane;
  QLabel* LL_Update;
  QFrame* Shape1;
  QTimer* Timer_Update;

  // The dialogs, in creation order. Those not built yet stay null; the steps that show them
  // then do nothing beyond the project test.
  TFNew_Project* FNew_Project = nullptr;
  TFOpenConf* FOpenConf = nullptr;
  TFAbout* FAbout = nullptr;
  TFSoftOptions* FSoftOptions = nullptr;
  TFEtherCATMaster* FEtherCATMaster = nullptr;
  TFEtherCATMaster_SelectDev* FEtherCATMaster_SelectDev = nullptr;
  TFCatalog* FCatalog = nullptr;
  TFParGen* FParGen = nullptr;
  TFBoot* FBoot = nullptr;
  TFModbus_TCP_Master_Set_Access* FModbus_TCP_Master_Set_Access = nullptr;
  TFEtherCATMaster_Slots* FEtherCATMaster_Slots = nullptr;
  TFEtherCATMaster_PDO_Mapping* FEtherCATMaster_PDO_Mapping = nullptr;
  TFEtherCATMaster_PDO_Map_Insert* FEtherCATMaster_PDO_Map_Insert = nullptr;
  TFDownloadProgress* FDownloadProgress = nullptr;

  // The periodic version check: shows or hides the LL_Update notice, then waits two hours.
  void Timer_UpdateTimer();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate(const std::filesystem::path& program_folder);
  void Layout();
  void Create_Dialogs();
  void Show_Project_Labels();
  // Widens the step buttons and labels whose captions the language makes longer.
  void Fit_Texts();
};

// The main window while it exists (null before and after), for dialogs that reach it or
// another dialog.
TFTesseleFirmWare* Main_Window();

// Makes `name` (a folder of PROJECTS; empty: none) the open project, holding its lock while
// it stays open and releasing the previous project's. When the project is open in another
// program or cannot be locked, an error box says so and nothing changes; false then.
bool Open_Project_Locked(const std::string& name);

}  // namespace cfq
