/*
 * Builds the new-project dialog: a name field with OK and Cancel, whose texts come from the
 * message table. Each time it is shown, the field is emptied and focused. OK, or Enter in the
 * field, passes the name to Create_Project_Folder in the workspace. An empty, existing or invalid
 * name gets an error box and leaves the dialog open. Otherwise the new project is opened with its
 * lock and the dialog closes with accept. Cancel rejects without touching the workspace.
 */
#include "app/qt_new_project.h"

#include "app/qt_main_window.h"
#include "project/projects.h"
#include "ui/qt_globals.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {

TFNew_Project::TFNew_Project(QWidget* parent) : TForm(parent, "FNew_Project") {
  Set_Client_Size(331, 162);
  Build_Title_Panel(331);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(10, 64, 311, 18);
  E_New_Proj = new QLineEdit(this);
  E_New_Proj->setObjectName("E_New_Proj");
  E_New_Proj->setGeometry(10, 84, 311, 24);
  Btn_OK = new QPushButton(this);
  Btn_OK->setObjectName("Btn_OK");
  Btn_OK->setGeometry(160, 124, 75, 28);
  Btn_Cancel = new QPushButton(this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  Btn_Cancel->setGeometry(246, 124, 75, 28);
  // Enter belongs to the name field alone: no button answers it a second time.
  for (QPushButton* b : {Btn_OK, Btn_Cancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // OK and Enter in the field share Btn_OKClick, so both run the same checks; Cancel goes straight
  // to reject.
  connect(Btn_OK, &QPushButton::clicked, this, &TFNew_Project::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(E_New_Proj, &QLineEdit::returnPressed, this, &TFNew_Project::Btn_OKClick);
  Set_Lang();
}

void TFNew_Project::Set_Lang() {
  setWindowTitle(QMsg(100));
  L_SW_Desc->setText(QMsg(101));
  Label1->setText(QMsg(102));
  Btn_OK->setText(QMsg(103));
  Btn_Cancel->setText(QMsg(104));
  Btn_OK->setToolTip(QMsg(109));
  Btn_Cancel->setToolTip(QMsg(110));
  E_New_Proj->setToolTip(QMsg(108));
}

// Runs on every showing through showEvent, so a name typed during an earlier use never reappears.
void TFNew_Project::FormShow() {
  E_New_Proj->clear();
  E_New_Proj->setFocus();
}

void TFNew_Project::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  FormShow();
}

void TFNew_Project::Btn_OKClick() {
  const std::string name = To_Std(E_New_Proj->text());
  TApp_State& app = App();
  switch (Create_Project_Folder(app.Workspace, name)) {
    // Each error return leaves the dialog open with the typed name still in the field, so the user
    // can correct it.
    case TCreate_Project_Result::Empty_Name: Prompter().Error(Msg(107)); return;
    case TCreate_Project_Result::Already_Exists: Prompter().Error(Msg(106)); return;
    case TCreate_Project_Result::Not_Valid: Prompter().Error(Msg(105)); return;
    case TCreate_Project_Result::Created: break;
  }
  // The folder now exists. If the lock fails, Open_Project_Locked has already shown its error box,
  // the dialog stays open and the created folder is kept.
  if (!Open_Project_Locked(name)) return;
  accept();
}

}  // namespace cfq
