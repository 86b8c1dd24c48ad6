#pragma once
// The slot dialog: places one module per slot instance of a modular slave. It edits a
// TSlot_Session only; the caller takes the session after OK and commits it.

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <vector>

#include "ecat/ecat_slots.h"
#include "ui/qt_form.h"
#include "ui/qt_grid.h"

class QShowEvent;

namespace cfq {

class TFEtherCATMaster_Slots : public TForm {
  Q_OBJECT

 public:
  explicit TFEtherCATMaster_Slots(QWidget* parent = nullptr);

  void Set_Lang() override;
  // Starts a new session on ESIFile and fills the grids (done by every showing).
  void FormShow();
  // The session of the last showing, handed over once; null when there was none.
  std::unique_ptr<TSlot_Session> Take_Session() { return std::move(session_); }

  // The slave being edited, set by the caller before showing.
  TESI_File* ESIFile = nullptr;

 public slots:
  void Update_Module_List();
  void Btn_SelectModuleClick();
  void Btn_ClestSlotClick();
  void Btn_OKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // Cancel, Escape and the close box: asks first when a module was placed or cleared.
  void reject() override;

 private:
  void Show_Instance(int instance);

  std::unique_ptr<TSlot_Session> session_;
  std::vector<TModuleForSlot> ModulesListForSlot;

 public:
  QLabel* LTitle_Slots = nullptr;
  QLabel* LTitle_Modules = nullptr;
  TEdit_Grid* ACG_Slots = nullptr;
  TEdit_Grid* ACG_Modules = nullptr;
  QPushButton* Btn_SelectModule = nullptr;
  QPushButton* Btn_ClestSlot = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
};

}  // namespace cfq
