// The EtherCAT master dialog with devices too big for one screen: filters that keep the row
// numbers of the full lists, cut names shown whole, a window that grows with its grids.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

#include "ecat/qt_ethercat_master.h"
#include "ecat_test_util.h"
#include "lang/message_table.h"
#include "support/qt_test_support.h"
#include "support/test_support.h"
#include "ui/qt_globals.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Write_Bytes;

// One device whose only PDO sits on sync manager 0, which no default selection takes.
const char* kSm0_Esi = R"(<?xml version="1.0"?>
<EtherCATInfo>
  <Vendor><Id>#x2</Id><Name>V</Name></Vendor>
  <Descriptions><Devices><Device>
    <Type ProductCode="#x3ec" RevisionNo="#x1">T</Type><Name>Terminal</Name>
    <Sm StartAddress="#x1000" ControlByte="#x20" Enable="1">Inputs</Sm>
    <TxPdo Sm="0"><Index>#x1A00</Index><Name>Channel 1</Name>
      <Entry><Index>#x6000</Index><SubIndex>1</SubIndex><BitLen>1</BitLen><Name>Input</Name><DataType>BOOL</DataType></Entry>
    </TxPdo>
  </Device></Devices></Descriptions>
</EtherCATInfo>
)";

class Qt_Big_Devices_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    App().Project.Project_Path = p_.project();
    App().Project.EtherCAT_Master_File = p_.master();
    Set_ESI_File_Chooser([this](QWidget*, const QString&) { return To_Q(chosen_.string()); });
    dlg_->show();
    QApplication::processEvents();
  }
  void TearDown() override { Set_ESI_File_Chooser(nullptr); }

  // Adds device `device` of multi.xml (0 Coupler, 1 Plain) or another file of the ESI folder.
  void Add(int device, const std::string& file = "multi.xml") {
    chosen_ = p_.esi() / file;
    if (file != "multi.xml") {
      dlg_->Btn_Add_EtherCAT_Slave->click();
      return;
    }
    test::With_Modal([this] { dlg_->Btn_Add_EtherCAT_Slave->click(); }, [device](QDialog& d) {
      Child<TEdit_Grid>(d, "ACG")->Set_Current(device + 1, 0);
      Child<QPushButton>(d, "Btn_OK")->click();
    });
  }
  void Select(int row) { dlg_->EtherCAT_Devices->Set_Current(row, 2); }
  // The full-list numbers of the rows a grid shows, as its row-number column reads them.
  static std::vector<std::string> Shown_Numbers(TEdit_Grid* g) {
    std::vector<std::string> out;
    const TGrid_Model& m = g->Model();
    for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.headerData(r, Qt::Vertical, Qt::DisplayRole).toString().toStdString());
    return out;
  }

  test::TEcat_Project p_;
  fs::path chosen_;
  TScripted_Prompter_Scope prompter_;
  std::unique_ptr<TFEtherCATMaster> dlg_ = std::make_unique<TFEtherCATMaster>();
};

TEST_F(Qt_Big_Devices_Test, FiltersKeepTheRowsOfTheFullLists) {
  Add(0);
  Select(1);
  TEdit_Grid* coe = dlg_->ACG_EtherCATM_COE_Object;
  TEdit_Grid* in = dlg_->ACG_EtherCATM_PD_Input;
  ASSERT_EQ(coe->Row_Count(), 4);  // #x1000, #x2000, #x2001

  // Index as typed with either prefix, or a piece of the name, any letter case.
  struct TCase {
    const char* filter;
    bool used_only;
    std::vector<std::string> rows;
  };
  const TCase cases[] = {
      {"0x2001", false, {"3"}}, {"#X2001", false, {"3"}}, {"200", false, {"2", "3"}},
      {"setPOINT", false, {"3"}}, {"", false, {"1", "2", "3"}}, {"nothing", false, {}},
      {"", true, {}},
  };
  for (const TCase& c : cases) {
    dlg_->CB_CoE_Used_Only->setChecked(c.used_only);
    dlg_->E_CoE_Filter->setText(c.filter);
    EXPECT_EQ(Shown_Numbers(coe), c.rows) << c.filter << " " << c.used_only;
  }
  // An edit in a filtered grid lands on the object of its full-list row.
  dlg_->CB_CoE_Used_Only->setChecked(false);
  dlg_->E_CoE_Filter->setText("Setpoint");
  ASSERT_TRUE(coe->Model().setData(coe->Model().index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(dlg_->DevList[0]->COE_Objects_List[2].Enable);
  dlg_->CB_CoE_Used_Only->setChecked(true);
  dlg_->E_CoE_Filter->clear();
  EXPECT_EQ(Shown_Numbers(coe), std::vector<std::string>{"3"});

  // The process data filter looks at names, indexes and modules in both grids.
  dlg_->E_PD_Filter->setText("i2");
  EXPECT_EQ(Shown_Numbers(in), std::vector<std::string>{"2"});
  dlg_->E_PD_Filter->setText("in module");
  EXPECT_EQ(Shown_Numbers(in), (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(Shown_Numbers(dlg_->ACG_EtherCATM_PD_Output), std::vector<std::string>{});
  dlg_->E_PD_Filter->setText("I1");

  // A check names the row of the full list; the focus lands on it and the filter that hid it goes.
  dlg_->EtherCAT_Devices->Model().setData(dlg_->EtherCAT_Devices->Model().Index_Of(1, 6), "1", Qt::EditRole);
  for (int k = 0; k < 4; ++k)
    if (k != 2) Set_PD_Input_Entry(*dlg_->DevList[0], k, "0", "0", "");
  Set_PD_Output_Entry(*dlg_->DevList[0], 0, "0", "0", "");
  dlg_->Show_ProcessData();
  dlg_->Btn_OK->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{"EtherCAT Master Devices List Row 1. Process Data Input Row "
                                                         "3. Position Error!!! Position must be between 0 and 1999"});
  EXPECT_TRUE(dlg_->E_PD_Filter->text().isEmpty());
  EXPECT_EQ(dlg_->PC_Process_Data->currentWidget(), dlg_->TS_PD_Input);
  EXPECT_EQ(in->Row(), 3);
  EXPECT_EQ(in->Col(), 5);

  // The same for a CoE object hidden by "used only".
  for (int k = 0; k < 4; ++k) Set_PD_Input_Entry(*dlg_->DevList[0], k, "0", "0", "");
  dlg_->Show_ProcessData();
  TCoE_User_Fields f;
  f.Enable = true;
  Set_CoE_Object(*dlg_->DevList[0], 0, f);
  dlg_->Show_CoE();
  dlg_->CB_CoE_Used_Only->setChecked(true);
  dlg_->E_CoE_Filter->setText("setpoint");
  ASSERT_EQ(Shown_Numbers(coe), std::vector<std::string>{"3"});
  prompter_->Prompts.clear();
  dlg_->Btn_OK->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("CoE Object Row 1. Position Read Error"), std::string::npos);
  EXPECT_EQ(dlg_->PC_EtherCAT->currentWidget(), dlg_->TS_CoE_Object);
  EXPECT_FALSE(coe->Model().Is_Filtered());
  EXPECT_EQ(coe->Row(), 1);
  EXPECT_EQ(coe->Col(), 7);
}

TEST_F(Qt_Big_Devices_Test, CutNamesAreElidedInTheMiddleAndShownWholeAsTooltips) {
  Add(0);
  Select(1);
  TEdit_Grid* in = dlg_->ACG_EtherCATM_PD_Input;
  EXPECT_EQ(in->Column_Elide(2), Qt::ElideMiddle);
  EXPECT_EQ(in->Column_Elide(7), Qt::ElideRight);
  auto tooltip_of = [in](int row, int col) {
    QToolTip::hideText();
    const QRect cell = in->visualRect(in->Model().Index_Of(row, col));
    QHelpEvent help(QEvent::ToolTip, cell.center(), in->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(in->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  in->Set_Col_Width(2, 300);
  EXPECT_FALSE(in->Is_Cell_Cut(1, 2));
  EXPECT_EQ(tooltip_of(1, 2), "");
  in->Set_Col_Width(2, 60);
  EXPECT_TRUE(in->Is_Cell_Cut(1, 2));
  EXPECT_EQ(tooltip_of(1, 2), "Coupler_In_I1");
  in->Set_Col_Width(1, 40);
  EXPECT_TRUE(in->Is_Cell_Cut(3, 1));
  EXPECT_EQ(tooltip_of(3, 1), "Slot 1: In module");
}

TEST_F(Qt_Big_Devices_Test, TheWindowGrowsWithItsGridsAndKeepsItsPlace) {
  Add(0);
  Select(1);
  EXPECT_EQ(dlg_->size(), QSize(1150, 660));
  EXPECT_EQ(dlg_->minimumSize(), QSize(1150, 660));
  EXPECT_TRUE(dlg_->windowFlags() & Qt::WindowMaximizeButtonHint);
  const QSize devices = dlg_->EtherCAT_Devices->size(), input = dlg_->ACG_EtherCATM_PD_Input->size();
  dlg_->resize(1600, 1000);
  QApplication::processEvents();
  EXPECT_EQ(dlg_->EtherCAT_Devices->width(), devices.width() + 450);
  EXPECT_GT(dlg_->EtherCAT_Devices->height(), devices.height());
  EXPECT_EQ(dlg_->ACG_EtherCATM_PD_Input->width(), input.width() + 450);
  EXPECT_GT(dlg_->ACG_EtherCATM_PD_Input->height(), input.height() + 200);
  EXPECT_EQ(dlg_->Btn_Cancel->geometry().right(), 1600 - 9);
  EXPECT_EQ(dlg_->Btn_Cancel->geometry().bottom(), 1000 - 13);
  EXPECT_EQ(dlg_->Btn_Add_EtherCAT_Slave->x(), 1018 + 450);

  dlg_->move(40, 30);
  const QRect where = dlg_->geometry();
  for (int showing = 0; showing < 3; ++showing) {
    dlg_->hide();
    dlg_->show();
    QApplication::processEvents();
    EXPECT_EQ(dlg_->geometry(), where) << showing;
  }
}

TEST_F(Qt_Big_Devices_Test, AnUnselectedProcessDataPageSaysHowToSelectAndCoEStartsLeft) {
  Write_Bytes(p_.esi() / "sm0.xml", kSm0_Esi);
  Add(0, "sm0.xml");
  Add(0);
  Select(1);
  EXPECT_FALSE(dlg_->PC_Process_Data->isTabVisible(0));
  EXPECT_TRUE(dlg_->L_No_PDO->isVisible());
  EXPECT_EQ(dlg_->L_No_PDO->text(), QMsg(2405));
  EXPECT_TRUE(dlg_->Btn_PDO_Mapping_EtherCAT_Slave->isEnabled());
  Select(2);
  EXPECT_FALSE(dlg_->L_No_PDO->isVisible());

  // The CoE grid of another slave starts at its first column.
  TEdit_Grid* coe = dlg_->ACG_EtherCATM_COE_Object;
  dlg_->PC_EtherCAT->setCurrentWidget(dlg_->TS_CoE_Object);
  QApplication::processEvents();
  ASSERT_GT(coe->horizontalScrollBar()->maximum(), 0);
  coe->horizontalScrollBar()->setValue(coe->horizontalScrollBar()->maximum());
  Select(1);
  Select(2);
  EXPECT_EQ(coe->horizontalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace cfq
