#pragma once
// The Modbus TCP master rules dialog: two editing grids over the rules file's model.

#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

#include "modbus/modbus_rules.h"
#include "ui/qt_form.h"
#include "ui/qt_grid.h"

namespace cfq {

class TFData_Map;
// Asks for the CSV file to write (`save`) or to read; an empty text cancels. Tests install
// their own; an empty chooser brings back the file dialogs.
using TCsv_File_Chooser = std::function<QString(QWidget* parent, bool save, const QString& proposed)>;
void Set_Csv_File_Chooser(TCsv_File_Chooser chooser);

class TFModbus_TCP_Master_Set_Access : public TForm {
  Q_OBJECT

 public:
  explicit TFModbus_TCP_Master_Set_Access(QWidget* parent = nullptr);

  void Set_Lang() override;
  // Resets both grids and loads the rules file (done by every showing).
  void Load_From_File();
  // Validates both lists; shows the first failure.
  bool Controllo_dati();

  TModbus_Rules Rules_From_Grids() const;
  // True when the grids hold something else than what was loaded.
  bool Changed() const;

 public slots:
  void Btn_OKClick();
  // Cancel, Escape and the close box: asks first when something changed.
  void Btn_CancelClick();
  void Btn_DelRowClick();
  void Btn_InsRowClick();
  void Btn_CopyRowClick();
  void Btn_PasteRowClick();
  // The data map of the rules as edited and the saved EtherCAT slaves; a double click there
  // selects the rule here.
  void Btn_Data_MapClick();
  // Fill the empty Position / Start Bit fields of the enabled rules.
  void Btn_Assign_RulesClick();
  // The list of the page shown to and from a CSV file; import replaces the grid's rows only.
  void Btn_Export_CSVClick();
  void Btn_Import_CSVClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TEdit_Grid* Active_Grid() const;
  void Setup_Grid(TEdit_Grid* grid, TModbus_List list);
  void Rules_To_Grids(const TModbus_Rules& rules);
  // Writes only the cells that differ, so nothing else of the grids moves.
  void Changed_Cells_To_Grids(const TModbus_Rules& rules);
  void Table_To_Grid(TEdit_Grid* grid, const TModbus_Table& table);

  TModbus_Rules loaded_;  // the grids as loaded
  bool damaged_ = false;  // the file did not load completely: OK asks before replacing it

 public:
  QTabWidget* PC_Modbus = nullptr;
  QWidget* TS_Modbus_Read = nullptr;
  QWidget* TS_Modbus_Write = nullptr;
  TEdit_Grid* ACG_Modbus_Read = nullptr;
  TEdit_Grid* ACG_Modbus_Write = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
  QPushButton* Btn_DelRow = nullptr;
  QPushButton* Btn_InsRow = nullptr;
  QPushButton* Btn_CopyRow = nullptr;
  QPushButton* Btn_PasteRow = nullptr;
  QPushButton* Btn_Data_Map = nullptr;
  QPushButton* Btn_Assign_Rules = nullptr;
  // The Data Map window; made when none is set.
  TFData_Map* Data_Map = nullptr;
  QPushButton* Btn_Export_CSV = nullptr;
  QPushButton* Btn_Import_CSV = nullptr;

  std::vector<std::string> Hint_Modbus_Set_Access_Read;
  std::vector<std::string> Hint_Modbus_Set_Access_Write;
  std::vector<std::string> List_Publish_Topic;  // nothing fills it in this product
  bool Do_Copy_In_Read = false;
  bool Do_Copy_In_Write = false;
};

}  // namespace cfq
