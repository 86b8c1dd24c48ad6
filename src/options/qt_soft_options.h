#pragma once
// The software options dialog: language, internet and update check, grid behaviours.

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/qt_form.h"

namespace cfq {

// The version check against the maker's server, as the options dialog and the main window's
// timer run it. Tests point it at a local server.
bool Check_Version();
void Set_Version_Query(std::string url, long timeout_ms);

// The folder dialog of the ESI library page; tests install one that answers without a window.
// An empty text means the user cancelled; nullptr installs the folder dialog again.
using TFolder_Chooser = std::function<QString(QWidget* parent)>;
void Set_Catalog_Folder_Chooser(TFolder_Chooser chooser);

class TFSoftOptions : public TForm {
  Q_OBJECT

 public:
  explicit TFSoftOptions(QWidget* parent = nullptr);

  void Set_Lang() override;
  void Create_Lang_List();
  void Update_Lang_Page(int Num_Page);
  void Update_CheckBox();
  void LangClick(int slot);  // slot 1 .. 6

  // Called after a language was chosen: every window takes its texts again.
  std::function<void()> Change_Language;

  std::vector<std::string> SL_Languages;
  int Show_Page = 1;
  std::string Language_In_Use;

 public slots:
  void Btn_NextClick();
  void Btn_PrevClick();
  void Btn_Check_UpdateClick();
  void Btn_OKClick();
  void Btn_Add_Catalog_FolderClick();
  void Btn_Remove_Catalog_FolderClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  int Pages() const { return (static_cast<int>(SL_Languages.size()) + 5) / 6; }

 public:
  QTabWidget* PC_Options = nullptr;
  QWidget* TS_Language = nullptr;
  QWidget* TS_Con_Options = nullptr;
  QWidget* TS_Soft_Settings = nullptr;
  QLabel* L_Sel_Lang = nullptr;
  QLabel* L_Page_Lang = nullptr;
  std::array<TClick_Label*, 6> I_L{};
  std::array<TClick_Label*, 6> L_L{};
  QPushButton* Btn_Prev = nullptr;
  QPushButton* Btn_Next = nullptr;
  QCheckBox* CB_En_Con = nullptr;
  QCheckBox* CB_Update = nullptr;
  QPushButton* Btn_Check_Update = nullptr;
  QLabel* LL_Check_Update = nullptr;
  QCheckBox* CB_Soft_Set_Jump_Table = nullptr;
  QCheckBox* CB_DoubleClick_Auto_Size = nullptr;
  QWidget* TS_Catalog = nullptr;
  QLabel* L_Catalog_Folders = nullptr;
  QListWidget* LB_Catalog_Folders = nullptr;
  QPushButton* Btn_Add_Catalog_Folder = nullptr;
  QPushButton* Btn_Remove_Catalog_Folder = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
};

}  // namespace cfq
