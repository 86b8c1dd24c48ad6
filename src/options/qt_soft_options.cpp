/*
 * A four-page options dialog covering language choice, internet and update check, grid behaviours
 * and a list of catalog folders. A show that does not come from the window system runs FormShow,
 * which copies App().Settings into the controls and rebuilds the language list. Only Btn_OKClick
 * writes the controls back; Cancel rejects and leaves the settings alone. The language page shows
 * up to six language files at a time in fixed slots: Show_Page tracks the page, and LangClick maps
 * a slot to a list entry. The version query's URL and time-out and the folder chooser are
 * function-local statics that tests replace through their setters.
 */
#include "options/qt_soft_options.h"

#include <QFileDialog>
#include <QPixmap>
#include <QShowEvent>
#include <algorithm>
#include <filesystem>

#include "common/maker_web.h"
#include "ui/qt_translations.h"
#include "ui/qt_globals.h"
#include "lang/language_files.h"
#include "lang/message_table.h"
#include "options/web_client.h"
#include "ui/qt_prompter.h"
#include "ui/qt_shell.h"
#include "ui/qt_text.h"

namespace cfq {

namespace {

struct TVersion_Query {
  std::string url = Version_Query_Url();
  long timeout_ms = 15000;
};

TVersion_Query& Query() {
  static TVersion_Query q;
  return q;
}

// Width and height of the client area and height of the title panel; the tab widget and the
// OK/Cancel row are placed relative to them.
constexpr int kWidth = 509, kHeight = 373, kTitle = 56;

QString Choose_Folder_Dialog(QWidget* parent) { return QFileDialog::getExistingDirectory(parent, QMsg(2847)); }

TFolder_Chooser& Folder_Chooser() {
  static TFolder_Chooser chooser = Choose_Folder_Dialog;
  return chooser;
}

}  // namespace

void Set_Catalog_Folder_Chooser(TFolder_Chooser chooser) {
  // An empty function brings back the folder dialog, so the call in Btn_Add_Catalog_FolderClick
  // always has a target.
  Folder_Chooser() = chooser ? std::move(chooser) : TFolder_Chooser(Choose_Folder_Dialog);
}

// Runs the two-argument check with the URL and time-out stored by Set_Version_Query.
bool Check_Version() { return cfq::Check_Version(Query().url, Query().timeout_ms); }

void Set_Version_Query(std::string url, long timeout_ms) {
  Query().url = std::move(url);
  Query().timeout_ms = timeout_ms;
}

TFSoftOptions::TFSoftOptions(QWidget* parent) : TForm(parent, "FSoftOptions") {
  Set_Client_Size(kWidth, kHeight);
  Build_Title_Panel(kWidth, kTitle);
  PC_Options = new QTabWidget(this);
  PC_Options->setObjectName("PC_Options");
  // The tab widget fills the space between the title panel and the bottom 56 pixels, which hold
  // the OK/Cancel row.
  PC_Options->setGeometry(6, kTitle + 6, kWidth - 12, kHeight - kTitle - 56);
  TS_Language = new QWidget;
  TS_Language->setObjectName("TS_Language");
  TS_Con_Options = new QWidget;
  TS_Con_Options->setObjectName("TS_Con_Options");
  TS_Soft_Settings = new QWidget;
  TS_Soft_Settings->setObjectName("TS_Soft_Settings");
  PC_Options->addTab(TS_Language, QString());
  PC_Options->addTab(TS_Con_Options, QString());
  PC_Options->addTab(TS_Soft_Settings, QString());
  TS_Catalog = new QWidget;
  TS_Catalog->setObjectName("TS_Catalog");
  PC_Options->addTab(TS_Catalog, QString());
  L_Catalog_Folders = new QLabel(TS_Catalog);
  L_Catalog_Folders->setObjectName("L_Catalog_Folders");
  L_Catalog_Folders->setWordWrap(true);
  L_Catalog_Folders->setGeometry(10, 6, 470, 40);
  LB_Catalog_Folders = new QListWidget(TS_Catalog);
  LB_Catalog_Folders->setObjectName("LB_Catalog_Folders");
  LB_Catalog_Folders->setGeometry(10, 50, 470, 130);
  Btn_Add_Catalog_Folder = New_Button(TS_Catalog, "Btn_Add_Catalog_Folder");
  Btn_Add_Catalog_Folder->setGeometry(10, 190, 150, 28);
  Btn_Remove_Catalog_Folder = New_Button(TS_Catalog, "Btn_Remove_Catalog_Folder");
  Btn_Remove_Catalog_Folder->setGeometry(170, 190, 150, 28);
  connect(Btn_Add_Catalog_Folder, &QPushButton::clicked, this, &TFSoftOptions::Btn_Add_Catalog_FolderClick);
  connect(Btn_Remove_Catalog_Folder, &QPushButton::clicked, this, &TFSoftOptions::Btn_Remove_Catalog_FolderClick);

  L_Sel_Lang = new QLabel(TS_Language);
  L_Sel_Lang->setObjectName("L_Sel_Lang");
  L_Sel_Lang->setGeometry(10, 8, 470, 22);
  // Six slots in three columns and two rows; for example k = 4 is column 1, row 1, giving x = 14 +
  // 158 = 172 and y = 40 + 80 = 120. The flag sits 40 pixels right of the name's left edge, and
  // both pass the 1-based slot k + 1 to LangClick.
  for (int k = 0; k < 6; ++k) {
    const int x = 14 + (k % 3) * 158, y = 40 + (k / 3) * 80;
    auto* pic = new TClick_Label(TS_Language);
    pic->setObjectName(QString("I_L%1").arg(k + 1));
    pic->setGeometry(x + 40, y, 64, 40);
    pic->setScaledContents(true);
    auto* name = new TClick_Label(TS_Language);
    name->setObjectName(QString("L_L%1").arg(k + 1));
    name->setGeometry(x, y + 44, 144, 22);
    name->setAlignment(Qt::AlignCenter);
    I_L[static_cast<std::size_t>(k)] = pic;
    L_L[static_cast<std::size_t>(k)] = name;
    connect(pic, &TClick_Label::Clicked, this, [this, k] { LangClick(k + 1); });
    connect(name, &TClick_Label::Clicked, this, [this, k] { LangClick(k + 1); });
  }
  L_Page_Lang = new QLabel(TS_Language);
  L_Page_Lang->setObjectName("L_Page_Lang");
  L_Page_Lang->setGeometry(180, 192, 130, 24);
  L_Page_Lang->setAlignment(Qt::AlignCenter);
  Btn_Prev = New_Button(TS_Language, "Btn_Prev");
  Btn_Prev->setGeometry(10, 190, 100, 28);
  Btn_Next = New_Button(TS_Language, "Btn_Next");
  Btn_Next->setGeometry(380, 190, 100, 28);
  connect(Btn_Prev, &QPushButton::clicked, this, &TFSoftOptions::Btn_PrevClick);
  connect(Btn_Next, &QPushButton::clicked, this, &TFSoftOptions::Btn_NextClick);

  CB_En_Con = new QCheckBox(TS_Con_Options);
  CB_En_Con->setObjectName("CB_En_Con");
  CB_En_Con->setGeometry(10, 14, 460, 24);
  CB_Update = new QCheckBox(TS_Con_Options);
  CB_Update->setObjectName("CB_Update");
  CB_Update->setGeometry(30, 44, 440, 24);
  Btn_Check_Update = New_Button(TS_Con_Options, "Btn_Check_Update");
  Btn_Check_Update->setGeometry(30, 80, 220, 28);
  LL_Check_Update = new QLabel(TS_Con_Options);
  LL_Check_Update->setObjectName("LL_Check_Update");
  LL_Check_Update->setGeometry(30, 118, 440, 22);
  LL_Check_Update->setTextFormat(Qt::RichText);
  connect(LL_Check_Update, &QLabel::linkActivated, this, [](const QString& url) { Shell_Open(To_Std(url)); });
  connect(Btn_Check_Update, &QPushButton::clicked, this, &TFSoftOptions::Btn_Check_UpdateClick);

  CB_Soft_Set_Jump_Table = new QCheckBox(TS_Soft_Settings);
  CB_Soft_Set_Jump_Table->setObjectName("CB_Soft_Set_Jump_Table");
  CB_Soft_Set_Jump_Table->setGeometry(10, 14, 460, 24);
  CB_DoubleClick_Auto_Size = new QCheckBox(TS_Soft_Settings);
  CB_DoubleClick_Auto_Size->setObjectName("CB_DoubleClick_Auto_Size");
  CB_DoubleClick_Auto_Size->setGeometry(10, 44, 460, 24);
  // Every box re-runs Update_CheckBox, so the enabled state of the update controls follows
  // whichever box was clicked.
  for (QCheckBox* c : {CB_En_Con, CB_Update, CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
    connect(c, &QCheckBox::clicked, this, &TFSoftOptions::Update_CheckBox);

  Btn_OK = New_Button(this, "Btn_OK");
  Btn_OK->setGeometry(kWidth - 216, kHeight - 42, 100, 30);
  Btn_Cancel = New_Button(this, "Btn_Cancel");
  Btn_Cancel->setGeometry(kWidth - 108, kHeight - 42, 100, 30);
  connect(Btn_OK, &QPushButton::clicked, this, &TFSoftOptions::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  // FormShow switches to the language page on each show, so this choice only holds until the
  // dialog is first shown.
  PC_Options->setCurrentWidget(TS_Con_Options);
  Set_Lang();
}

void TFSoftOptions::Set_Lang() {
  setWindowTitle(QMsg(300));
  L_SW_Desc->setText(QMsg(301));
  PC_Options->setTabText(0, QMsg(302));
  PC_Options->setTabText(1, QMsg(303));
  PC_Options->setTabText(2, QMsg(319));
  L_Sel_Lang->setText(QMsg(304) + To_Q(Language_In_Use));
  // A fixed page 1 / 1 caption; Update_Lang_Page writes the real numbers, which is why LangClick
  // calls it again after Set_Lang.
  L_Page_Lang->setText(QMsg(305) + "1" + QMsg(306) + "1");
  Btn_Prev->setText(QMsg(307));
  Btn_Next->setText(QMsg(308));
  CB_En_Con->setText(QMsg(309));
  CB_Update->setText(QMsg(310));
  Btn_Check_Update->setText(QMsg(311));
  Btn_OK->setText(QMsg(312));
  Btn_Cancel->setText(QMsg(313));
  CB_Soft_Set_Jump_Table->setText(QMsg(320));
  CB_DoubleClick_Auto_Size->setText(QMsg(321));
  PC_Options->setTabText(3, QMsg(2833));
  L_Catalog_Folders->setText(QMsg(2834));
  Btn_Add_Catalog_Folder->setText(QMsg(2835));
  Btn_Remove_Catalog_Folder->setText(QMsg(2836));
}

void TFSoftOptions::Create_Lang_List() {
  SL_Languages = List_Language_Files(App().Workspace.Language_Path);
  Show_Page = 1;
  Update_Lang_Page(1);
}

// Num_Page is 1-based. With 14 language files Pages() is (14 + 5) / 6 = 3; page 3 starts at entry
// 12 and fills n = min(6, 2) = 2 slots, hiding slots 3 to 6. With no files, n is 0 and every slot
// is hidden.
void TFSoftOptions::Update_Lang_Page(int Num_Page) {
  const int count = static_cast<int>(SL_Languages.size());
  const int pages = Pages();
  L_Sel_Lang->setText(QMsg(304) + To_Q(Language_In_Use));
  L_Page_Lang->setText(QMsg(305) + QString::number(Num_Page) + QMsg(306) + QString::number(pages));
  Btn_Prev->setVisible(Num_Page != 1);
  Btn_Next->setVisible(Num_Page != pages);
  const int first = 6 * (Num_Page - 1);
  const int n = std::min(6, count - first);
  const std::filesystem::path folder = App().Workspace.Language_Path;
  for (int k = 1; k <= 6; ++k) {
    TClick_Label* pic = I_L[static_cast<std::size_t>(k - 1)];
    TClick_Label* label = L_L[static_cast<std::size_t>(k - 1)];
    if (k > n) {
      pic->hide();
      label->hide();
      continue;
    }
    const std::string name = Language_Name(SL_Languages[static_cast<std::size_t>(first + k - 1)]);
    label->setText(To_Q(name));
    label->show();
    const std::filesystem::path flag = Language_Flag_File(folder, name);
    QPixmap pixmap;
    // A slot whose flag file is missing or does not load shows only the language name.
    if (!flag.empty() && pixmap.load(To_Q(flag.string()))) {
      pic->setPixmap(pixmap);
      pic->show();
    } else {
      pic->hide();
    }
  }
}

// The update box is usable only with internet enabled, and the check button only while the update
// box is enabled and checked; a disabled box keeps its checked state.
void TFSoftOptions::Update_CheckBox() {
  CB_Update->setEnabled(CB_En_Con->isChecked());
  Btn_Check_Update->setEnabled(CB_Update->isEnabled() && CB_Update->isChecked());
}

void TFSoftOptions::FormShow() {
  Language_In_Use = App().Settings.Current_Language;
  Create_Lang_List();
  LL_Check_Update->hide();
  PC_Options->setCurrentWidget(TS_Language);
  CB_En_Con->setChecked(App().Settings.Enable_Internet);
  CB_Update->setChecked(App().Settings.Enable_Update);
  CB_Soft_Set_Jump_Table->setChecked(App().Settings.Enable_Jump_Field_Tables);
  CB_DoubleClick_Auto_Size->setChecked(App().Settings.Double_Click_Auto_Size);
  LB_Catalog_Folders->clear();
  for (const std::string& f : App().Settings.Catalog_Folders) LB_Catalog_Folders->addItem(To_Q(f));
  Update_CheckBox();
}

void TFSoftOptions::Btn_Add_Catalog_FolderClick() {
  const QString folder = Folder_Chooser()(this);
  if (folder.isEmpty()) return;
  for (int k = 0; k < LB_Catalog_Folders->count(); ++k)
    if (LB_Catalog_Folders->item(k)->text() == folder) return;  // listed already
  LB_Catalog_Folders->addItem(folder);
  LB_Catalog_Folders->setCurrentRow(LB_Catalog_Folders->count() - 1);
}

void TFSoftOptions::Btn_Remove_Catalog_FolderClick() {
  const int row = LB_Catalog_Folders->currentRow();
  if (row >= 0) delete LB_Catalog_Folders->takeItem(row);
}

// Spontaneous shows come from the window system, such as restoring a minimized window, so the
// controls are reloaded only when the program shows the dialog and unsaved edits survive.
void TFSoftOptions::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TFSoftOptions::Btn_NextClick() {
  // On the last page the page stays the same, but Update_Lang_Page still redraws it.
  if (Pages() >= Show_Page + 1) ++Show_Page;
  Update_Lang_Page(Show_Page);
}

void TFSoftOptions::Btn_PrevClick() {
  if (Show_Page - 1 > 0) --Show_Page;
  Update_Lang_Page(Show_Page);
}

void TFSoftOptions::LangClick(int slot) {
  // Slot 1 to 6 on page Show_Page maps to entry 6 * (page - 1) + slot - 1; for example slot 2 on
  // page 3 is entry 13. A slot past the end of the list does nothing.
  const std::size_t entry = static_cast<std::size_t>(6 * (Show_Page - 1) + (slot - 1));
  if (entry >= SL_Languages.size()) return;
  const std::string name = Language_Name(SL_Languages[entry]);
  if (!Prompter().Yes_No(Msg(316) + Language_In_Use + Msg(317) + name + Msg(318))) return;
  Language_In_Use = name;
  // The table takes the new language now; the setting changes only on OK.
  Use_Qt_Translations(Load_Language_Of(App().Workspace.Language_Path, name));
  // When Change_Language is set, the new texts go to every window; without it, only this dialog is
  // re-texted.
  if (Change_Language)
    Change_Language();
  else
    Set_Lang();
  // Set_Lang resets the page caption; show the page the user is on again.
  Update_Lang_Page(Show_Page);
}

void TFSoftOptions::Btn_Check_UpdateClick() {
  if (Check_Version()) {
    const QString url = To_Q(Download_Page_Url());
    // Both the link target and its text are HTML-escaped because the label renders rich text; a
    // click reaches Shell_Open through linkActivated.
    LL_Check_Update->setText("<a href=\"" + url.toHtmlEscaped() + "\">" + QMsg(314).toHtmlEscaped() + "</a>");
  } else {
    LL_Check_Update->setText(QMsg(315).toHtmlEscaped());
  }
  LL_Check_Update->show();
}

void TFSoftOptions::Btn_OKClick() {
  TSettings& s = App().Settings;
  s.Current_Language = Language_In_Use;
  s.Enable_Internet = CB_En_Con->isChecked();
  s.Enable_Update = CB_Update->isChecked();  // kept also while the box is disabled
  s.Enable_Jump_Field_Tables = CB_Soft_Set_Jump_Table->isChecked();
  s.Double_Click_Auto_Size = CB_DoubleClick_Auto_Size->isChecked();
  // The setting is replaced by the list as shown, in its order, so folders removed from the list
  // are dropped.
  s.Catalog_Folders.clear();
  for (int k = 0; k < LB_Catalog_Folders->count(); ++k)
    s.Catalog_Folders.push_back(To_Std(LB_Catalog_Folders->item(k)->text()));
  accept();
}

}  // namespace cfq
