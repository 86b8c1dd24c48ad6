#pragma once
// The PDO mapping dialog and its insert dialog: choose the PDOs of one slave, leave entries
// out and add dictionary variables. They edit a TPDO_Mapping_Session only; the caller takes
// the session after OK and commits it.

#include <QPushButton>
#include <memory>
#include <vector>

#include "ecat/ecat_pdo_mapping.h"
#include "ui/qt_form.h"
#include "ui/qt_grid.h"

class QShowEvent;

namespace cfq {

// Offers the variables that may be added to a PDO.
class TFEtherCATMaster_PDO_Map_Insert : public TForm {
  Q_OBJECT

 public:
  explicit TFEtherCATMaster_PDO_Map_Insert(QWidget* parent = nullptr);

  void Set_Lang() override;
  // One row per candidate; the first row becomes current.
  void Fill(const std::vector<const TPDOMapVar*>& candidates);
  // The candidate of the current row (from 0), or -1 when no row is current.
  int Selected_Candidate() const;

 public slots:
  void Btn_OKClick();

 public:
  TEdit_Grid* ACG_PDO_Insert = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;

 private:
  int count_ = 0;
};

class TFEtherCATMaster_PDO_Mapping : public TForm {
  Q_OBJECT

 public:
  explicit TFEtherCATMaster_PDO_Mapping(QWidget* parent = nullptr);

  void Set_Lang() override;
  // Starts a new session on Device and fills the PDO grid (done by every showing).
  void FormShow();
  // Fills the entry grid with the entries of PDO `pdo` (from 0, inputs first).
  void Show_Data_PDO(int pdo);
  // The session of the last showing, handed over once; null when there was none.
  std::unique_ptr<TPDO_Mapping_Session> Take_Session() { return std::move(session_); }

  // The slave being edited, set by the caller before showing.
  TESI_File* Device = nullptr;
  // The insert dialog Add PDO shows; one of its own is made when none is set.
  TFEtherCATMaster_PDO_Map_Insert* PDO_Map_Insert = nullptr;

 public slots:
  void Insert_PDO();
  void Remove_PDO();

 protected:
  void showEvent(QShowEvent* event) override;
  // Cancel, Escape and the close box: asks first when the mapping was changed.
  void reject() override;

 private:
  void ACG_PDO_MapCheckBoxChange(int row, int col);
  void Show_PDO_Row(int pdo);
  // The PDO of the current row of the PDO grid, -1 when it shows none.
  int Current_PDO() const;
  // Makes entry row `row` (kept within the entries shown) current and selected.
  void Select_Entry(int row);

  std::unique_ptr<TPDO_Mapping_Session> session_;
  int shown_pdo_ = -1;  // the PDO whose entries the entry grid shows

 public:
  TEdit_Grid* ACG_PDO_Map = nullptr;
  TEdit_Grid* ACG_Desc_PDO = nullptr;
  QPushButton* Btn_AddPDO = nullptr;
  QPushButton* Btn_DeletePDO = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
};

}  // namespace cfq
