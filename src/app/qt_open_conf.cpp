/*
 * Builds the open-project dialog: a list of the workspace's project folders with OK and Cancel.
 * Each showing reloads the folder names into SL and fills the list from them in the same order. It
 * then preselects the open project, or else the first entry, and records that name in Name_Conf.
 * Changing the current row updates Name_Conf. OK or a double-click accepts, leaving the choice in
 * Name_Conf.
 */
#include "app/qt_open_conf.h"

#include "project/projects.h"
#include "ui/qt_globals.h"
#include "ui/qt_text.h"

namespace cfq {

TFOpenConf::TFOpenConf(QWidget* parent) : TForm(parent, "FOpenConf") {
  Set_Client_Size(377, 351);
  Build_Title_Panel(377);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(10, 62, 357, 18);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(10, 82, 357, 222);
  Btn_OK = new QPushButton(this);
  Btn_OK->setObjectName("Btn_OK");
  Btn_OK->setGeometry(206, 314, 75, 28);
  Btn_Cancel = new QPushButton(this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  Btn_Cancel->setGeometry(292, 314, 75, 28);
  Btn_OK->setDefault(true);
  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::currentRowChanged, this, &TFOpenConf::ListBox1Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  Set_Lang();
}

void TFOpenConf::Set_Lang() {
  setWindowTitle(QMsg(200));
  L_SW_Desc->setText(QMsg(201));
  Label1->setText(QMsg(202));
  Btn_OK->setText(QMsg(203));
  Btn_Cancel->setText(QMsg(204));
  Btn_OK->setToolTip(QMsg(206));
  Btn_Cancel->setToolTip(QMsg(207));
  ListBox1->setToolTip(QMsg(205));
}

void TFOpenConf::Load_Existing_Configuration() { SL = List_Projects(App().Workspace); }

void TFOpenConf::ListBox1Click(int index) {
  // The row indexes SL because the list was filled from SL in order. Row -1 (a cleared list) and
  // rows past SL are ignored, which keeps the previous name.
  if (index >= 0 && index < static_cast<int>(SL.size())) Name_Conf = SL[static_cast<std::size_t>(index)];
}

void TFOpenConf::FormShow() {
  Load_Existing_Configuration();
  {
    // Blocked so that clear() and the additions do not fire currentRowChanged into ListBox1Click
    // while SL and the list are being rebuilt; Name_Conf is set explicitly below.
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    for (const std::string& name : SL) ListBox1->addItem(To_Q(name));
  }
  const TProject_State& project = App().Project;
  // Only the open project's folder name is compared, because the list holds folder names, not full
  // paths.
  const std::string open_name = project.Is_Open() ? project.Project_Path.filename().string() : std::string();
  int index = Search_Open_Conf(SL, open_name);
  // When the open project is not listed, or none is open, the first project is preselected. An
  // empty list leaves no row selected and Name_Conf empty.
  if (index < 0 && !SL.empty()) index = 0;
  Name_Conf.clear();
  if (index >= 0) {
    ListBox1->setCurrentRow(index);
    Name_Conf = SL[static_cast<std::size_t>(index)];
  }
  ListBox1->setFocus();
}

void TFOpenConf::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  FormShow();
}

}  // namespace cfq
