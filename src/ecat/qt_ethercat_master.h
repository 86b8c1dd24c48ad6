#pragma once
// The EtherCAT master dialog: the slave list and, for the selected slave, its process data
// and CoE objects, as views over the master configuration (ecat_master.h). Every edit goes
// into the slave objects at once, so the grids hold nothing the slaves do not.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datamap/memory_map.h"
#include "ecat/ecat_master.h"
#include "ecat/esi_cache.h"
#include "ui/qt_form.h"
#include "ui/qt_grid.h"

namespace cfq {

class TFEtherCATMaster_SelectDev;
class TFCatalog;
class TFEtherCATMaster_Slots;
class TFEtherCATMaster_PDO_Mapping;
class TFData_Map;

// The open-file dialog for ESI files; tests install a chooser that answers without a window.
// An empty result means the user cancelled.
using TOpen_File_Chooser = std::function<QString(QWidget* parent, const QString& initial_folder)>;
void Set_ESI_File_Chooser(TOpen_File_Chooser chooser);

class TFEtherCATMaster : public TForm {
  Q_OBJECT

 public:
  explicit TFEtherCATMaster(QWidget* parent = nullptr);

  void Set_Lang() override;
  // Rebuilds the slave list from EtherCAT_Master.xml (done by every showing).
  void Load_Configuration();
  void Show_Data();
  void Show_Devices();
  void Show_ProcessData();
  void Show_CoE();
  // Index in DevList of the slave in the selected devices row, -1 when the row has none.
  int Selected_Slave() const;
  // Show only the rows the filter fields let through; row numbers stay those of the full lists.
  void Apply_PD_Filter();
  void Apply_CoE_Filter();
  // True when saving now would write something else than what was loaded.
  bool Changed() const;

  TDevList DevList;
  // The device selection dialog Add shows; one of its own is made when none is set.
  TFEtherCATMaster_SelectDev* Select_Dev = nullptr;
  // The device browser of Add from Catalog; likewise made when none is set.
  TFCatalog* Catalog = nullptr;
  // The slot and PDO mapping dialogs; likewise made when none is set.
  TFEtherCATMaster_Slots* Slots = nullptr;
  TFEtherCATMaster_PDO_Mapping* PDO_Mapping = nullptr;
  // The Data Map window; likewise made when none is set.
  TFData_Map* Data_Map = nullptr;

 public slots:
  void Btn_OKClick();
  // Cancel, Escape and the close box: asks first when something changed.
  void Btn_CancelClick();
  void Btn_Add_EtherCAT_SlaveClick();
  // Add with the file and device chosen in the device browser.
  void Btn_Add_From_CatalogClick();
  void Btn_Delete_EtherCAT_SlaveClick();
  void Btn_Move_UpClick();
  void Btn_Move_DownClick();
  // Run the slot / PDO mapping dialog for the selected slave and commit on OK.
  void Slots_Config();
  void PDO_Mapping_Config();
  // The data map of the slaves as edited and the saved Modbus rules; a double click there
  // selects the entry or CoE object here.
  void Btn_Data_MapClick();
  // Fill the empty Position / Start Bit fields of the selected slave, or of every enabled one.
  void Btn_AssignClick();
  void Btn_Assign_AllClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Build_Grids();
  // Enables the slot and mapping buttons for what the selected slave has.
  void Show_Button();
  // Refills every grid; `select_row` (a devices-grid row) becomes current when above 0.
  void Refresh(int select_row = 0);
  std::optional<int> Choose_Device(const std::vector<TDevice_Choice>& devices);
  // What both Add buttons do once a file is chosen: add it, say why not, select the new slave.
  void Add_Slave_From(const std::filesystem::path& file, const TChoose_Device& choose);
  void Device_Edited(int row, int col);
  void PD_Edited(TEdit_Grid* grid, int row);
  void CoE_Edited(int row);
  // The bytes the compiled EtherCAT image would take in bank2, shown under the grids (in red
  // beyond the room); Image_Room_Changed shows it once the current edits are through.
  void Show_Image_Room();
  void Image_Room_Changed();
  // Writes every grid back into the slaves: an editor still open when OK is pressed included.
  void Save_Grids();
  void Assign(const std::vector<int>& slaves);
  // Shows the entry or CoE object of a value of the map in its grid.
  void Select_Value(const TMap_Value& value);
  // Puts the focus on the cell a failed check names (its slave, page and row), clearing a
  // filter that hides that row.
  void Show_Check_Failure(const TEcat_Check& check);
  // Shows a cell of the process data or CoE grids (its page, and its row even when filtered out).
  void Focus_Cell(TEdit_Grid* grid, int row, int col);

  TESI_Cache Cache;
  int shown_slave_ = -1;  // the slave whose process data and CoE objects the grids show
  bool refreshing_ = false;
  const TESI_File* coe_slave_ = nullptr;  // the slave whose objects the CoE grid showed last
  std::string loaded_bytes_;  // the configuration as loaded, in saved form
  bool damaged_ = false;      // EtherCAT_Master.xml did not load: OK asks before replacing it
  QTimer* image_room_timer_ = nullptr;

 public:
  QLabel* L_Title_Devices = nullptr;
  TEdit_Grid* EtherCAT_Devices = nullptr;
  QTabWidget* PC_EtherCAT = nullptr;
  QWidget* TS_Process_Data = nullptr;
  QWidget* TS_CoE_Object = nullptr;
  QLabel* L_Title_Process_Data = nullptr;
  QLabel* L_Title_CoE = nullptr;
  QTabWidget* PC_Process_Data = nullptr;
  QWidget* TS_PD_Input = nullptr;
  QWidget* TS_PD_Output = nullptr;
  TEdit_Grid* ACG_EtherCATM_PD_Input = nullptr;
  TEdit_Grid* ACG_EtherCATM_PD_Output = nullptr;
  TEdit_Grid* ACG_EtherCATM_COE_Object = nullptr;
  QLineEdit* E_PD_Filter = nullptr;
  QLineEdit* E_CoE_Filter = nullptr;
  QCheckBox* CB_CoE_Used_Only = nullptr;
  QLabel* L_No_PDO = nullptr;  // shown on the process data page of a slave with no PDO selected
  QPushButton* Btn_Add_EtherCAT_Slave = nullptr;
  QPushButton* Btn_Add_From_Catalog = nullptr;
  QPushButton* Btn_Delete_EtherCAT_Slave = nullptr;
  QPushButton* Btn_Move_Up = nullptr;
  QPushButton* Btn_Move_Down = nullptr;
  QPushButton* Btn_Slots_Conf_EtherCAT_Slave = nullptr;
  QPushButton* Btn_PDO_Mapping_EtherCAT_Slave = nullptr;
  QPushButton* Btn_Data_Map = nullptr;
  QPushButton* Btn_Assign = nullptr;
  QPushButton* Btn_Assign_All = nullptr;
  QLabel* L_Image_Room = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;

  std::vector<std::string> ECATM_Dev, ECATM_PD_In, ECATM_PD_Out, ECATM_CoE;
};

}  // namespace cfq
