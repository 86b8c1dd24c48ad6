/*
 * Builds and runs the device update dialog: four octet fields for the device address, an option
 * list, a read-back check box and Cancel and Update buttons, each group in its own panel stacked
 * under the title. The constructor creates the widgets and the echo environment, Set_Lang fills in
 * the texts, Fit_Texts widens the label column and the window for them, and FormShow lays the
 * panels out and restores the last address and choices whenever the dialog is shown.
 * Btn_UpdateClick checks the needed files, runs the echo check while events keep being processed,
 * stores the choices, writes the update script and starts the external updater. reject ends an
 * echo check that is still running.
 */
#include "update/qt_boot.h"

#include <QApplication>
#include <QShowEvent>

#include "common/helpers.h"
#include "common/maker_web.h"
#include "ui/qt_globals.h"
#include "common/start_program.h"
#include "common/atomic_file.h"
#include "ui/qt_octet_chain.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"
#include "update/update_script.h"

namespace cfq {

namespace {

// Default client width and the heights of the title, address, options and button panels; FormShow
// stacks them in this order, so the client height is 69 + 49 + 72 + 40 = 230.
constexpr int kWidth = 449;
constexpr int kTitle = 69, kAddress = 49, kOptions = 72, kButtons = 40;
// Default label column width and the x and width of the field column; Fit_Texts moves the fields
// right by as much as a caption widens the label column beyond 190.
constexpr int kLabel_Width = 190, kField_X = 210, kField_Width = 220;

// Creates a named panel at the top left with the default width; FormShow moves each panel to its
// row later.
QWidget* Panel(QWidget* parent, const char* name, int height) {
  auto* p = new QWidget(parent);
  p->setObjectName(name);
  p->setGeometry(0, 0, kWidth, height);
  return p;
}

}  // namespace

// Chosen at compile time, so a Windows build looks for the .exe name beside the program.
const char* Updater_File_Name() {
#ifdef _WIN32
  return "Ethernet_Update.exe";
#else
  return "Ethernet_Update";
#endif
}

// Updater_Limit_Ms starts from the common program-start limit and is read only when the updater is
// started, so it can be replaced any time before that.
TFBoot::TFBoot(QWidget* parent) : TForm(parent, "FBoot"), Updater_Limit_Ms(Start_Program_Limit_Ms) {
  Build_Title_Panel(kWidth, kTitle);
  P_IP_Address = Panel(this, "P_IP_Address", kAddress);
  L_IP_Address = new QLabel(P_IP_Address);
  L_IP_Address->setObjectName("L_IP_Address");
  L_IP_Address->setGeometry(10, 14, 190, 22);
  // Each octet field is 44 px wide on a 56 px pitch, with a dot label in the 12 px gap after each
  // of the first three; the fourth field starts at 210 + 3 * 56 = 378.
  for (int k = 0; k < 4; ++k) {
    auto* e = new QLineEdit("0", P_IP_Address);
    e->setObjectName(QString("E_IP%1").arg(k + 1));
    e->setGeometry(210 + k * 56, 13, 44, 24);
    E_IP[static_cast<std::size_t>(k)] = e;
    if (k < 3) (new QLabel(".", P_IP_Address))->setGeometry(210 + k * 56 + 47, 13, 6, 24);
  }
  new TOctet_Chain(this, {E_IP.begin(), E_IP.end()});
  P_Options = Panel(this, "P_Options", kOptions);
  L_Update_Option = new QLabel(P_Options);
  L_Update_Option->setObjectName("L_Update_Option");
  L_Update_Option->setGeometry(10, 10, 190, 22);
  CB_Update_Options = new QComboBox(P_Options);
  CB_Update_Options->setObjectName("CB_Update_Options");
  CB_Update_Options->setGeometry(210, 8, 220, 26);
  CB_Update_Option_Read_Back = new QCheckBox(P_Options);
  CB_Update_Option_Read_Back->setObjectName("CB_Update_Option_Read_Back");
  CB_Update_Option_Read_Back->setGeometry(210, 40, 220, 24);
  // Read-back starts checked; FormShow then replaces this with the stored choice.
  CB_Update_Option_Read_Back->setChecked(true);
  P_Button = Panel(this, "P_Button", kButtons);
  Btn_Cancel = New_Button(P_Button, "Btn_Cancel");
  Btn_Cancel->setGeometry(10, 6, 120, 28);
  Btn_Update = New_Button(P_Button, "Btn_Update");
  Btn_Update->setGeometry(kWidth - 210, 6, 200, 28);
  // Cancel goes through reject, which this class overrides to stop a running echo check.
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_Update, &QPushButton::clicked, this, &TFBoot::Btn_UpdateClick);
  // The serial and device-search panels belong to other converter models and stay hidden.
  P_Serial = Panel(this, "P_Serial", 60);
  P_Eth_Search = Panel(this, "P_Eth_Search", 60);
  P_Serial->hide();
  P_Eth_Search->hide();

  Echo_Client = std::make_unique<TIcmp_Echo_Client>();
  // The idle callback processes Qt events, so the window keeps repainting and accepting clicks,
  // Cancel included, while an echo waits for its reply.
  Ping_Env = Real_Ping_Env(*Echo_Client, [] { QApplication::processEvents(); });
  Set_Lang();
  // FormShow also calls Set_Lang, then fits and lays out the dialog, so it is fully sized before
  // its first show; later non-spontaneous shows repeat this through showEvent.
  FormShow();
}

void TFBoot::Set_Lang() {
  // Form_Type 1 selects messages 1602 and 1603 for title and description, any other value 1600 and
  // 1601.
  setWindowTitle(QMsg(Form_Type == 1 ? 1602 : 1600));
  L_SW_Desc->setText(QMsg(Form_Type == 1 ? 1603 : 1601));
  L_IP_Address->setText(QMsg(1606));
  L_Update_Option->setText(QMsg(1614));
  // Clearing and refilling lets a language change replace the item texts; the three entries follow
  // the TUpdate_Option indices, and index 0 holds only until FormShow restores the stored option.
  CB_Update_Options->clear();
  CB_Update_Options->addItems({QMsg(1615), QMsg(1616), QMsg(1617)});
  CB_Update_Options->setCurrentIndex(0);
  CB_Update_Option_Read_Back->setText(QMsg(1618));
  Btn_Cancel->setText(QMsg(1619));
  Btn_Cancel->setToolTip(QMsg(1634));
  Btn_Update->setText(QMsg(1620));
  Btn_Update->setToolTip(QMsg(1635));
  // The four octet fields take their tooltips from the consecutive messages 1621 to 1624.
  for (int k = 0; k < 4; ++k) E_IP[static_cast<std::size_t>(k)]->setToolTip(QMsg(1621 + k));
  CB_Update_Options->setToolTip(QMsg(1632));
  CB_Update_Option_Read_Back->setToolTip(QMsg(1633));
}

void TFBoot::Fit_Texts() {
  // The label column widens for a longer caption and the fields beside it move right; the
  // window widens when they would pass its edge.
  const int label_width = std::max({kLabel_Width, Fitting_Width(L_IP_Address), Fitting_Width(L_Update_Option)});
  // A caption needing 230 px widens the label column by 40, so field_x becomes 250 and every field
  // moves 40 px right.
  const int field_x = kField_X + label_width - kLabel_Width;
  L_IP_Address->resize(label_width, L_IP_Address->height());
  L_Update_Option->resize(label_width, L_Update_Option->height());
  for (int k = 0; k < 4; ++k) E_IP[static_cast<std::size_t>(k)]->move(field_x + k * 56, 13);
  // Every direct-child label other than the caption is taken as one of the dots and placed after
  // field k at the same 56 px pitch as in the constructor.
  int k = 0;
  for (QLabel* dot : P_IP_Address->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (dot != L_IP_Address) dot->move(field_x + (k++) * 56 + 47, 13);
  CB_Update_Options->move(field_x, 8);
  CB_Update_Option_Read_Back->setGeometry(field_x, 40, kField_Width, 24);
  // The check box first gets the default width and then the width Fitting_Width gives for it.
  CB_Update_Option_Read_Back->resize(Fitting_Width(CB_Update_Option_Read_Back), 24);
  Btn_Update->resize(200, 28);
  Btn_Update->resize(Fitting_Width(Btn_Update), 28);
  Btn_Cancel->resize(120, 28);
  Btn_Cancel->resize(Fitting_Width(Btn_Cancel), 28);
  // The window is the widest of three: the default width shifted by the field offset, the check
  // box's right edge plus 10 px, and Cancel's right edge plus Update's width plus 30 px, which
  // leaves Update its room at the right beside Cancel. With field_x 250 the first term is 449 + 40
  // = 489.
  const int width = std::max({kWidth + field_x - kField_X,
                              CB_Update_Option_Read_Back->geometry().right() + 10,
                              Btn_Cancel->geometry().right() + Btn_Update->width() + 30});
  for (QWidget* p : {P_IP_Address, P_Options, P_Button}) p->resize(width, p->height());
  Place(P_Title, QRect(0, 0, width, kTitle));
  for (QLabel* l : {L_SW_Code, L_SW_Desc}) Place(l, QRect(l->x(), l->y(), width - 20, l->height()));
  // Update is right-aligned 10 px from the edge once the width is known.
  Btn_Update->move(width - Btn_Update->width() - 10, 6);
  // Kept for FormShow, which sizes the client area from it.
  Client_Width = width;
}

// Runs on every non-spontaneous show, so captions, layout and the stored choices are refreshed
// each time the dialog opens.
void TFBoot::FormShow() {
  Set_Lang();
  Fit_Texts();
  P_IP_Address->show();
  P_Options->show();
  Set_Client_Size(Client_Width, kTitle + kAddress + kOptions + kButtons);
  P_IP_Address->move(0, kTitle);
  P_Options->move(0, kTitle + kAddress);
  P_Button->move(0, kTitle + kAddress + kOptions);
  // Tab order runs from the last octet field through the option list and check box to Cancel and
  // then Update.
  setTabOrder(E_IP[3], CB_Update_Options);
  setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
  setTabOrder(CB_Update_Option_Read_Back, Btn_Cancel);
  setTabOrder(Btn_Cancel, Btn_Update);

  std::string o1, o2, o3, o4;
  const std::string& last = App().Settings.Last_IP_Address;
  // Only a non-empty stored address that Split_IP_Address accepts replaces the field texts;
  // otherwise the fields keep what they held.
  if (!last.empty() && Split_IP_Address(last, o1, o2, o3, o4)) {
    const std::array<std::string, 4> octets = {o1, o2, o3, o4};
    for (std::size_t k = 0; k < 4; ++k) E_IP[k]->setText(To_Q(octets[k]));
  }
  // The stored option and read-back flag override the defaults that Set_Lang and the constructor
  // just set.
  CB_Update_Options->setCurrentIndex(App().Update_Option);
  CB_Update_Option_Read_Back->setChecked(App().Update_Read_Back);
  E_IP[0]->setFocus();
}

void TFBoot::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore from minimised; only
  // shows the program asks for run FormShow, so a restore keeps what was typed.
  if (!event->spontaneous()) FormShow();
}

std::string TFBoot::Typed_Address() const {
  std::string ip;
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) ip += ".";
    // The texts are joined without checking; an address that cannot be parsed makes the echo check
    // return false, and the click ends in an error prompt.
    ip += To_Std(E_IP[k]->text());
  }
  return ip;
}

// The steps run in order: file check, echo check, storing the choices, writing the script,
// starting the updater. Each failure shows a prompt and returns before the later steps, so nothing
// is stored or written for a device that did not answer.
void TFBoot::Btn_UpdateClick() {
  const std::string address = Typed_Address();
  TUpdate_Script script;
  script.maker_address = std::string(Maker_Web_Address);
  script.ip_address_dev = address;
  script.option = CB_Update_Options->currentIndex();
  script.read_back = CB_Update_Option_Read_Back->isChecked();
  script.master_path = App().Workspace.Master_Path;
  script.project_path = App().Project.Project_Path;
  std::filesystem::path updater = Updater_Program;
  // An empty Updater_Program means the updater is looked for in the program folder under its
  // platform file name.
  if (updater.empty()) updater = App().Program_Folder / Updater_File_Name();
  // Said before the echo check: without these the updater would start for nothing.
  const std::vector<TMissing_Update_File> missing = Missing_Update_Files(script, updater);
  if (!missing.empty()) {
    std::string text = Msg(2053);
    // Each missing file adds one line, formatted from its role message with the file's path.
    for (const TMissing_Update_File& m : missing) text += "\n" + Msg_Format(m.what, {Path_Text(m.file)});
    Prompter().Error(text);
    return;
  }

  // The window stays responsive during the echo check; a second press must not start a
  // second check inside the first, and closing the window ends it.
  Btn_Update->setEnabled(false);
  checking_ = true;
  stop_check_ = false;
  // The stop test goes into a copy, so Ping_Env is left unchanged for the next press.
  TPing_Env env = Ping_Env;
  env.stopped = [this] { return stop_check_; };
  // Send_Ping keeps processing events, so reject can run during this call and set stop_check_.
  const bool answered = Send_Ping(address, env, ping_res);
  checking_ = false;
  Btn_Update->setEnabled(true);
  // A check ended by closing the window shows no prompt and starts nothing.
  if (stop_check_) return;
  if (!answered) {
    // A timeout gives a warning; any other failure, such as an address that cannot be parsed,
    // gives an error.
    if (ping_res == Ping_Timeout)
      Prompter().Warning(Msg(1636));
    else
      Prompter().Error(Msg(1637));
    return;
  }
  // The choices are stored only after the device has answered.
  App().Settings.Last_IP_Address = address;
  App().Update_Option = script.option;
  App().Update_Read_Back = script.read_back;
  // When the script cannot be written the error is shown and the updater is not started.
  try {
    Compile_XML_Parameter_New_Boot(App().Workspace.Update_Script_File(), script);
  } catch (const TFile_Error& e) {
    Prompter().Error(e.what());
    return;
  }
  // The updater finds the script by its name in the folder it starts in.
  Start_Program(updater.string(), "", false, Updater_Limit_Ms, App().Workspace.Program_Path.string());
}

// The flag is set before the dialog closes, so the running Send_Ping sees it at its next check and
// returns false.
void TFBoot::reject() {
  if (checking_) stop_check_ = true;
  TForm::reject();
}

}  // namespace cfq
