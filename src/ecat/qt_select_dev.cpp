/*
 * Lists device choices by name, vendor, product code and revision in a read-only grid with one row
 * per choice under the header row. The caller fills it, runs it and reads Selected_Device, which
 * maps the current row back to an index into the vector given to Fill. OK and a double click
 * accept only while a device row is current.
 */
#include "ecat/qt_select_dev.h"

#include <QHeaderView>

#include "ui/qt_text.h"

namespace cfq {

namespace {

constexpr int kClient_Width = 1000;
constexpr int kClient_Height = 337;
constexpr int kTitle_Height = 56;
constexpr int kColumns = 4;

}  // namespace

TFEtherCATMaster_SelectDev::TFEtherCATMaster_SelectDev(QWidget* parent) : TForm(parent, "FEtherCATMaster_SelectDev") {
  Set_Resizable_Client_Size(kClient_Width, kClient_Height);
  Build_Title_Panel(kClient_Width, kTitle_Height);
  ACG = new TEdit_Grid(this, "ACG", kColumns, 2, 0);
  for (int c = 0; c < kColumns; ++c) ACG->Set_Column_Kind(c, TColumn_Kind::Read_Only);
  ACG->Set_Row_Select(true);
  ACG->setSelectionMode(QAbstractItemView::SingleSelection);
  ACG->setGeometry(8, kTitle_Height + 8, kClient_Width - 16, kClient_Height - kTitle_Height - 60);
  const int widths[kColumns] = {360, 300, 150, 150};
  for (int c = 0; c < kColumns; ++c) ACG->Set_Col_Width(c, widths[c]);
  // A double click on a device chooses it.
  connect(ACG, &TEdit_Grid::Cell_Double_Clicked, this, [this](int row, int) {
    // Row 0 is the header, so a double click there does nothing.
    if (row > 0) Btn_OKClick();
  });

  Btn_OK = new QPushButton(this);
  Btn_OK->setObjectName("Btn_OK");
  Btn_OK->setGeometry(kClient_Width - 216, kClient_Height - 40, 100, 28);
  Btn_Cancel = new QPushButton(this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  Btn_Cancel->setGeometry(kClient_Width - 108, kClient_Height - 40, 100, 28);
  connect(Btn_OK, &QPushButton::clicked, this, &TFEtherCATMaster_SelectDev::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Anchor(ACG, 0, 1, 0, 1);
  for (QWidget* b : {Btn_OK, Btn_Cancel}) Anchor(b, 1, 0, 1, 0);
  Set_Lang();
}

void TFEtherCATMaster_SelectDev::Set_Lang() {
  setWindowTitle(QMsg(5500));
  L_SW_Desc->setText(QMsg(5501));
  Btn_OK->setText(QMsg(5502));
  Btn_OK->setToolTip(QMsg(5503));
  Btn_Cancel->setText(QMsg(5504));
  Btn_Cancel->setToolTip(QMsg(5505));
  for (int c = 0; c < kColumns; ++c) ACG->Set_Cell(0, c, Msg(5506 + c));
}

void TFEtherCATMaster_SelectDev::Fill(const std::vector<TDevice_Choice>& devices) {
  device_count_ = static_cast<int>(devices.size());
  {
    TGrid_Batch batch(ACG->Model());
    // Exactly one row per device plus the header, so an empty list shows the header alone.
    ACG->Set_Row_Count(device_count_ + 1);
    for (int r = 1; r <= device_count_; ++r) {
      const TDevice_Choice& d = devices[static_cast<std::size_t>(r - 1)];
      ACG->Set_Cell(r, 0, d.Device_Name);
      ACG->Set_Cell(r, 1, d.Vendor_Name);
      ACG->Set_Cell(r, 2, d.Product_Code);
      ACG->Set_Cell(r, 3, d.Revision_Number);
    }
  }
  ACG->clearSelection();
  // The first device becomes current, so OK works without a click.
  if (device_count_ > 0) {
    ACG->Set_Current(1, 0);
    ACG->selectRow(0);
  }
}

int TFEtherCATMaster_SelectDev::Selected_Device() const {
  const QModelIndex current = ACG->currentIndex();
  if (!current.isValid()) return -1;
  // Grid row 2 is device 1; the header and rows past device_count_ give -1.
  const int device = ACG->Model().Grid_Row(current) - 1;
  return device >= 0 && device < device_count_ ? device : -1;
}

void TFEtherCATMaster_SelectDev::Btn_OKClick() {
  // Without a device row current the dialog stays open.
  if (Selected_Device() >= 0) accept();
}

}  // namespace cfq
