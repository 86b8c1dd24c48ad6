// The device browser headless: reading the library off the user-interface thread, the tree
// as the user types, import, and Add from Catalog writing what Add writes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <QTreeWidget>
#include <chrono>

#include "catalog/qt_catalog.h"
#include "../ecat/ecat_test_util.h"
#include "ecat/qt_ethercat_master.h"
#include "lang/message_table.h"
#include "support/qt_test_support.h"
#include "support/test_support.h"
#include "ui/qt_globals.h"
#include "ui/qt_grid.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Read_Bytes;
using test::With_Modal;
using test::Write_Bytes;

// Waits (events processed) until the browser has read the library.
void Wait_Read(TFCatalog& cat) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (cat.Reading() && std::chrono::steady_clock::now() < limit) {
    QApplication::processEvents();
    QThread::msleep(2);
  }
  ASSERT_FALSE(cat.Reading());
}

// The rows under `item`, as "type / revision", depth first.
void Rows(QTreeWidgetItem* item, int depth, std::vector<std::string>& out) {
  out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->text(0).toStdString() +
                (item->text(2).isEmpty() ? "" : " / " + item->text(2).toStdString()));
  for (int k = 0; k < item->childCount(); ++k) Rows(item->child(k), depth + 1, out);
}
std::vector<std::string> Tree(QTreeWidget* tree) {
  std::vector<std::string> out;
  for (int k = 0; k < tree->topLevelItemCount(); ++k) Rows(tree->topLevelItem(k), 0, out);
  return out;
}

QTreeWidgetItem* Find_Row(QTreeWidget* tree, const QString& type, const QString& revision) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == type && (*it)->text(2) == revision) return *it;
  return nullptr;
}

class Qt_Catalog_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    App().Workspace = Workspace_At(dir_ / "ws");
    App().Settings.Catalog_Folders.clear();
    // The vendor's package: a description of two devices whose modules come from a
    // referenced document, a newer revision of its coupler, and a broken file.
    Write_Bytes(dir_ / "vendor" / "Sub" / "Mods.xml", "<EtherCATModule><Modules/></EtherCATModule>");
    Write_Bytes(dir_ / "vendor" / "dev.xml", test::Multi_Device_Esi("<InfoReference>sub\\mods.xml</InfoReference>"));
    std::string newer = test::Multi_Device_Esi();
    newer.replace(newer.find("#x00020001"), 10, "#x00030001");
    Write_Bytes(dir_ / "vendor" / "dev_v3.xml", newer);
    Write_Bytes(dir_ / "vendor" / "broken.xml", "<EtherCATInfo><Vendor>");
  }
  void TearDown() override {
    Set_Import_Chooser(nullptr);
    Set_ESI_File_Chooser(nullptr);
  }
  fs::path library() const { return ESI_Library_Folder(App().Workspace.Program_Path); }

  test::TTemp_Dir dir_;
  TScripted_Prompter_Scope prompter_;
};

TEST_F(Qt_Catalog_Test, ImportThenFindAsYouType) {
  TFCatalog cat;
  cat.show();
  Wait_Read(cat);
  EXPECT_EQ(cat.TV_Devices->topLevelItemCount(), 0);
  EXPECT_EQ(cat.L_Status->text().toStdString(), Msg(2827));

  Set_Import_Chooser([this](QWidget*, bool folder) {
    EXPECT_TRUE(folder);
    return QStringList{To_Q((dir_ / "vendor").string())};
  });
  cat.Btn_Import_Folder->click();
  Wait_Read(cat);
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Warning);  // the broken file was not imported
  EXPECT_NE(prompter_->Prompts[0].text.find("broken.xml"), std::string::npos);
  EXPECT_TRUE(fs::exists(library() / "vendor" / "sub" / "mods.xml") || fs::exists(library() / "vendor" / "Sub" / "Mods.xml"));

  // Browsing: vendor, group, the newest revision of each product with the older under it.
  // Plain is in both files with the same revision: listed twice, the newer file first.
  EXPECT_EQ(Tree(cat.TV_Devices), (std::vector<std::string>{"Test Vendor", "  " + Msg(2842), "    C1 / #x00030001",
                                                            "      C1 / #x00020001", "    P1 / #x1", "      P1 / #x1"}));
  EXPECT_EQ(cat.L_Status->text().toStdString(), "4 devices in 2 files");

  // Typing filters; the best match becomes current and its details are shown.
  cat.E_Search->setText("plain");
  EXPECT_EQ(Tree(cat.TV_Devices),
            (std::vector<std::string>{"Test Vendor", "  " + Msg(2842), "    P1 / #x1", "      P1 / #x1"}));
  ASSERT_TRUE(cat.Current_Entry());
  EXPECT_EQ(cat.Current_Entry()->Device->Name, "Plain");
  EXPECT_TRUE(cat.Btn_OK->isEnabled());
  const std::string details = cat.L_Details->text().toStdString();
  EXPECT_NE(details.find("Test Vendor"), std::string::npos);
  EXPECT_NE(details.find((library() / "vendor" / "dev").string()), std::string::npos) << details;
  cat.E_Search->setText("plain nothing");
  EXPECT_EQ(cat.TV_Devices->topLevelItemCount(), 0);
  EXPECT_FALSE(cat.Btn_OK->isEnabled());
}

// Groups nest as the file's ParentGroup says; the details name the whole chain.
TEST_F(Qt_Catalog_Test, GroupsNestByTheirParents) {
  Write_Bytes(library() / "nested.xml",
              "<EtherCATInfo><Vendor><Id>7</Id><Name>Nest</Name></Vendor><Descriptions><Groups>"
              "<Group><Type>IO</Type><Name>I/O</Name></Group>"
              "<Group ParentGroup='IO'><Type>DI</Type><Name>Digital</Name></Group>"
              "</Groups><Devices>"
              "<Device><Type ProductCode='#x1' RevisionNo='#x1'>D1</Type><Name>In</Name><GroupType>DI</GroupType></Device>"
              "<Device><Type ProductCode='#x2' RevisionNo='#x1'>D2</Type><Name>Box</Name><GroupType>IO</GroupType></Device>"
              "</Devices></Descriptions></EtherCATInfo>");
  Write_Bytes(library() / "broken.xml", "<EtherCATInfo>\n<Vendor a='1' a='2'/></EtherCATInfo>");
  TFCatalog cat;
  cat.show();
  Wait_Read(cat);
  EXPECT_EQ(Tree(cat.TV_Devices), (std::vector<std::string>{"Nest", "  I/O", "    Digital", "      D1 / #x1",
                                                            "    D2 / #x1", Msg(2824), "  broken.xml"}));
  // The file is named in its row; the reason follows without the path.
  const QTreeWidgetItem* broken = cat.TV_Devices->topLevelItem(1)->child(0);
  EXPECT_EQ(broken->text(1).toStdString(), "line 2: duplicate attribute a");
  EXPECT_NE(broken->toolTip(1).toStdString().find((library() / "broken.xml").string()), std::string::npos);
  cat.E_Search->setText("D1");
  ASSERT_TRUE(cat.Current_Entry());
  EXPECT_NE(cat.L_Details->text().toStdString().find("I/O / Digital"), std::string::npos)
      << cat.L_Details->text().toStdString();
}

// Add from Catalog is Add with the file and device chosen in the browser: the project gets
// the same EtherCAT_Master.xml and ESI files as adding the file through the file dialog.
TEST_F(Qt_Catalog_Test, AddFromCatalogWritesWhatAddWrites) {
  ASSERT_TRUE(Import_To_Library({dir_ / "vendor" / "dev.xml"}, library()).Refused.empty());
  const fs::path file = library() / "dev.xml";

  auto run = [&](test::TEcat_Project& p, const std::function<void(TFEtherCATMaster&)>& add) {
    App().Project.Project_Path = p.project();
    App().Project.EtherCAT_Master_File = p.master();
    TFEtherCATMaster dlg;
    TFCatalog cat(&dlg);
    dlg.Catalog = &cat;
    dlg.show();
    QApplication::processEvents();
    add(dlg);
    EXPECT_EQ(dlg.DevList.size(), 1u);
    EXPECT_EQ(dlg.Selected_Slave(), 0) << "the new slave is selected";
    TEdit_Grid* dev = dlg.EtherCAT_Devices;
    EXPECT_TRUE(dev->Model().setData(dev->Model().Index_Of(1, 6), "1001", Qt::EditRole));  // its Node Address
    dlg.Btn_Assign_All->click();                                                           // and its positions
    prompter_->Prompts.clear();                                                            // "1 value assigned."
    dlg.Btn_OK->click();
    for (const auto& prompt : prompter_->Prompts) ADD_FAILURE() << prompt.text;
    return Read_Bytes(p.master());
  };

  test::TEcat_Project by_file;
  Set_ESI_File_Chooser([&](QWidget*, const QString&) { return To_Q(file.string()); });
  const std::string expected = run(by_file, [](TFEtherCATMaster& dlg) {
    With_Modal([&] { dlg.Btn_Add_EtherCAT_Slave->click(); }, [](QDialog& d) {
      Child<TEdit_Grid>(d, "ACG")->Set_Current(2, 0);  // Plain
      Child<QPushButton>(d, "Btn_OK")->click();
    });
  });

  test::TEcat_Project by_catalog;
  std::string opened;
  const std::string got = run(by_catalog, [&](TFEtherCATMaster& dlg) {
    opened = With_Modal([&] { dlg.Btn_Add_From_Catalog->click(); }, [](QDialog& d) {
      auto& cat = dynamic_cast<TFCatalog&>(d);
      Wait_Read(cat);
      cat.E_Search->setText("test vendor");
      QTreeWidgetItem* plain = Find_Row(cat.TV_Devices, "P1", "#x1");
      ASSERT_TRUE(plain);
      cat.TV_Devices->setCurrentItem(plain);
      cat.Btn_OK->click();
    });
  });
  EXPECT_EQ(opened, "FCatalog");
  EXPECT_EQ(got, expected);
  EXPECT_NE(got.find("Plain"), std::string::npos);
  for (const char* name : {"dev.xml", "sub/mods.xml"})
    EXPECT_EQ(Read_Bytes(by_catalog.esi() / name), Read_Bytes(by_file.esi() / name)) << name;
  EXPECT_TRUE(prompter_->Prompts.empty());
}

// A file changed after it was read must not give another device than the one chosen.
TEST_F(Qt_Catalog_Test, ChangedFileIsNotAddedBlindly) {
  ASSERT_TRUE(Import_To_Library({dir_ / "vendor" / "dev.xml"}, library()).Refused.empty());
  test::TEcat_Project p;
  App().Project.Project_Path = p.project();
  App().Project.EtherCAT_Master_File = p.master();
  TFEtherCATMaster dlg;
  TFCatalog cat(&dlg);
  dlg.Catalog = &cat;
  dlg.show();
  QApplication::processEvents();
  With_Modal([&] { dlg.Btn_Add_From_Catalog->click(); }, [&](QDialog&) {
    Wait_Read(cat);
    cat.TV_Devices->setCurrentItem(Find_Row(cat.TV_Devices, "P1", "#x1"));
    // Meanwhile the file's devices change places.
    std::string swapped = Read_Bytes(library() / "dev.xml");
    swapped.replace(swapped.find("<Name>Plain</Name>"), 18, "<Name>Other</Name>");
    Write_Bytes(library() / "dev.xml", swapped);
    cat.Btn_OK->click();
  });
  EXPECT_TRUE(dlg.DevList.empty());
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("dev.xml"), std::string::npos);
}

}  // namespace
}  // namespace cfq
