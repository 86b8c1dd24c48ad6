#pragma once
// The device selection dialog: picks one device of an ESI file that describes several.

#include <QPushButton>
#include <vector>

#include "ecat/ecat_slots.h"
#include "ui/qt_form.h"
#include "ui/qt_grid.h"

namespace cfq {

class TFEtherCATMaster_SelectDev : public TForm {
  Q_OBJECT

 public:
  explicit TFEtherCATMaster_SelectDev(QWidget* parent = nullptr);

  void Set_Lang() override;
  // One row per device, in document order; the first row becomes current.
  void Fill(const std::vector<TDevice_Choice>& devices);
  // The device of the current row (from 0), or -1 when no row is current.
  int Selected_Device() const;

 public slots:
  void Btn_OKClick();

 public:
  TEdit_Grid* ACG = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;

 private:
  int device_count_ = 0;
};

}  // namespace cfq
