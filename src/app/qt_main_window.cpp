/*
 * Main window of the configurator. It has a title panel with three picture buttons and step
 * buttons that open the project dialogs and editors, create the device files and write a report.
 * Construction runs in order: layout, application state and settings, the update timer, language,
 * reopening the remembered project, and only then the dialogs, which read message texts. Every
 * button goes through Btn_Click, which checks that a project is open and that its files stay
 * inside the project before any editor runs. Settings are written when the options are accepted
 * and when the window closes.
 */
#include "app/qt_main_window.h"

#include <QCloseEvent>
#include <QPainter>
#include <QUrl>

#include "common/maker_web.h"
#include "project/projects.h"
#include "app/qt_about.h"
#include "ui/qt_globals.h"
#include "app/qt_new_project.h"
#include "app/qt_open_conf.h"
#include "common/atomic_file.h"
#include "common/project_path.h"
#include "compiler/compiler.h"
#include "ecat/ecat_paths.h"
#include "ecat/qt_ethercat_master.h"
#include "ecat/qt_pdo_mapping.h"
#include "catalog/qt_catalog.h"
#include "ecat/qt_select_dev.h"
#include "ecat/qt_slots.h"
#include "modbus/qt_modbus_set_access.h"
#include "options/qt_plc_download.h"
#include "options/qt_soft_options.h"
#include "params/qt_pargen.h"
#include "report/report.h"
#include "update/qt_boot.h"
#include "lang/message_table.h"
#include "ui/qt_prompter.h"
#include "ui/qt_translations.h"
#include "ui/qt_shell.h"
#include "ui/qt_text.h"

namespace cfq {

namespace {

// The single window pointer. The constructor sets it and the destructor clears it only while it
// still points to that window.
TFTesseleFirmWare*& Instance() {
  static TFTesseleFirmWare* instance = nullptr;
  return instance;
}

// Window client width and the vertical rhythm of the step rows.
constexpr int kClient_Width = 694;
// Row k's buttons have their top at 112 + 44 * k, so the five rows start at 112, 156, 200, 244 and
// 288.
constexpr int kRow_Pitch = 44;
constexpr int kFirst_Button_Top = 112;
constexpr int kStep_Rows = 5;
constexpr int kButton_Width = 170;
constexpr int kOpen_X = 258;
constexpr int kStep_Label_Width = 62;
constexpr int kButton_Height = 40;
constexpr int kPicture_Size = 50;

enum class TGlyph { Info, Options, Close };

// Draws each title-panel icon at 32 by 32 pixels on a transparent background.
QIcon Glyph_Icon(TGlyph glyph) {
  constexpr int s = 32;
  QPixmap pix(s, s);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  switch (glyph) {
    case TGlyph::Info: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x1e, 0x6f, 0xd9));
      p.drawEllipse(QRectF(2, 2, s - 4, s - 4));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(14, 7, 4, 4));
      p.drawRoundedRect(QRectF(14, 13, 4, 12), 1.5, 1.5);
      break;
    }
    case TGlyph::Options: {
      p.translate(s / 2.0, s / 2.0);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x55, 0x5f, 0x6d));
      // Eight teeth, each a small rectangle above the centre, turning 45 degrees after each one to
      // go round the wheel.
      for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-3, -15, 6, 8));
        p.rotate(45);
      }
      p.drawEllipse(QRectF(-10, -10, 20, 20));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(-4, -4, 8, 8));
      break;
    }
    case TGlyph::Close: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xc6, 0x28, 0x28));
      p.drawEllipse(QRectF(2, 2, s - 4, s - 4));
      QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.drawLine(QPointF(11, 11), QPointF(21, 21));
      p.drawLine(QPointF(21, 11), QPointF(11, 21));
      break;
    }
  }
  return QIcon(pix);
}

}  // namespace

TFTesseleFirmWare* Main_Window() { return Instance(); }

// An empty name closes the project: the held lock is replaced by an empty one. Reopening the
// folder already locked reuses that lock instead of locking it a second time. Returns true when
// the project was set.
bool Open_Project_Locked(const std::string& name) {
  TApp_State& app = App();
  TProject_Lock lock;
  if (!name.empty()) {
    const std::filesystem::path folder = app.Workspace.Projects_Path / name;
    if (app.Project_Lock.Held() && app.Project_Lock.Project() == folder) {
      lock = std::move(app.Project_Lock);  // the same project again: its lock is ours already
    } else {
      try {
        // A lock failure is shown and returns before anything changes, so the current project and
        // its lock stay as they were.
        lock = Lock_Project(folder);
      } catch (const TFile_Error& e) {
        Prompter().Error(e.what());
        return false;
      }
    }
  }
  // The held lock is replaced only once the new one is held.
  app.Project_Lock = std::move(lock);
  Set_Project(app.Project, app.Workspace, name);
  return true;
}

TFTesseleFirmWare::TFTesseleFirmWare(const std::filesystem::path& program_folder)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("FTesseleFirmWare");
  // Set before FormCreate, so code run during creation can reach the window through Main_Window.
  Instance() = this;
  FormCreate(program_folder);
  Create_Dialogs();
}

TFTesseleFirmWare::~TFTesseleFirmWare() {
  if (Instance() == this) Instance() = nullptr;
  App().Project_Lock.Release();
}

void TFTesseleFirmWare::FormCreate(const std::filesystem::path& program_folder) {
  TApp_State& app = App();
  // Layout comes first: the steps below set texts on its labels and buttons.
  Layout();

  app.Program_Folder = program_folder;
  app.Update_Option = 0;
  app.Workspace = Locate_Workspace(program_folder);
  Create_Workspace_Folders(app.Workspace);
  app.Project = TProject_State{};
  app.Update_Read_Back = true;

  app.Settings = Read_Settings(app.Workspace.Settings_File());
  const std::string remembered = app.Settings.Project_Name;

  Timer_Update = new QTimer(this);
  Timer_Update->setObjectName("Timer_Update");
  // The first check comes one minute after start; Timer_UpdateTimer then sets the longer interval.
  Timer_Update->setInterval(60000);
  connect(Timer_Update, &QTimer::timeout, this, &TFTesseleFirmWare::Timer_UpdateTimer);
  Set_Update_Timer();

  setWindowTitle(To_Q(Main_Caption()));
  L_SW_Code->setText(To_Q(SW_Code));
  L_SW_Desc->setText(To_Q(SW_Desc));

  // The language is loaded before Set_Lang and before Create_Dialogs, both of which read message
  // texts.
  Load_Language(app.Workspace.Language_Path, app.Settings.Current_Language);
  Use_Qt_Translations(app.Settings.Current_Language);

  // A remembered name that is no plain folder name would lead outside PROJECTS.
  std::error_code ec;
  const bool reopen = Is_Project_Name(remembered) &&
                      std::filesystem::is_directory(app.Workspace.Projects_Path / remembered, ec);
  // The project is first set to none, so a skipped or refused reopen leaves no project open.
  Set_Project(app.Project, app.Workspace, std::string());
  if (reopen) Open_Project_Locked(remembered);

  Set_Lang();
  Set_Files();
  app.Row_Clipboard.clear();
}

void TFTesseleFirmWare::Layout() {
  // Width 694; height 112 + 4 * 44 + 152 = 440.
  setFixedSize(kClient_Width, kFirst_Button_Top + (kStep_Rows - 1) * kRow_Pitch + 152);
  setWindowIcon(QIcon(Logo_Picture(64)));

  auto* title = new QWidget(this);
  title->setObjectName("P_Title");
  title->setGeometry(0, 0, kClient_Width, 68);
  Style_Title_Panel(title);

  auto label = [this](QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    return l;
  };
  L_SW_Code = label(title, "L_SW_Code", 16, 8, 300, 32);
  Style_Code_Label(L_SW_Code, 20);
  L_SW_Desc = label(title, "L_SW_Desc", 16, 42, 480, 20);
  Style_Code_Label(L_SW_Desc, 10);
  L_Begin = label(this, "L_Begin", 16, 84, 64, 20);
  Style_Code_Label(L_Begin, 11);
  L_Name_Conf = label(this, "L_Name_Conf", 87, 75, 590, 14);
  L_Name_Conf_L2 = label(this, "L_Name_Conf_L2", 87, 88, 590, 16);
  QFont name_font = L_Name_Conf_L2->font();
  name_font.setBold(true);
  L_Name_Conf_L2->setFont(name_font);

  // A label is made for every L_Step entry, but only the first kStep_Rows are shown. Label k has
  // its top at 128 + 44 * k.
  for (int k = 0; k < static_cast<int>(L_Step.size()); ++k) {
    const std::string name = "L_Step_" + std::to_string(k + 1);
    L_Step[static_cast<std::size_t>(k)] = label(this, name.c_str(), 16, 128 + kRow_Pitch * k, kStep_Label_Width, 18);
    Style_Code_Label(L_Step[static_cast<std::size_t>(k)], 10);
    L_Step[static_cast<std::size_t>(k)]->setVisible(k < kStep_Rows);
  }

  auto button = [this](const char* name, int x, int row) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setGeometry(x, kFirst_Button_Top + kRow_Pitch * row, kButton_Width, kButton_Height);
    // Each button passes itself to Btn_Click, which tells them apart by sender.
    connect(b, &QPushButton::clicked, this, [this, b] { Btn_Click(b); });
    return b;
  };
  Btn_New = button("Btn_New", 80, 0);
  Btn_Open = button("Btn_Open", kOpen_X, 0);
  Btn_Prm_Gen = button("Btn_Prm_Gen", 80, 1);
  Btn_EtherCAT_Set_Access = button("Btn_EtherCAT_Set_Access", 80, 2);
  Btn_Modbus_Set_Access = button("Btn_Modbus_Set_Access", 80, 3);
  Btn_CreateBin = button("Btn_CreateBin", 80, 4);
  Btn_Report = button("Btn_Report", kOpen_X, 4);

  auto picture = [this, title](const char* name, int x, TGlyph glyph) {
    auto* b = new QPushButton(title);
    b->setObjectName(name);
    b->setGeometry(x, 8, kPicture_Size, kPicture_Size);
    b->setIcon(Glyph_Icon(glyph));
    b->setIconSize(QSize(32, 32));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, b] { Btn_Click(b); });
    return b;
  };
  Btn_Info = picture("Btn_Info", 516, TGlyph::Info);
  Btn_Opz = picture("Btn_Opz", 574, TGlyph::Options);
  Btn_Close = picture("Btn_Close", 632, TGlyph::Close);

  Shape1 = new QFrame(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFrameShape(QFrame::HLine);
  Shape1->setFrameShadow(QFrame::Plain);
  // The line sits 51 pixels under the create button: 288 + 51 = 339.
  Shape1->setGeometry(10, Btn_CreateBin->y() + 51, 674, 1);

  L_Quorlane = new TClick_Label(this);
  L_Quorlane->setObjectName("L_Quorlane");
  // Level with the fifth step label (128 + 176 = 304) and 694 - 565 - 4 = 125 pixels wide.
  L_Quorlane->setGeometry(565, L_Step[4]->y(), kClient_Width - 565 - 4, 18);
  L_Quorlane->setText(To_Q(Maker_Web_Address));
  Style_Link_Label(L_Quorlane);
  connect(L_Quorlane, &TClick_Label::Clicked, this, [] { Shell_Open(Maker_Home_Page_Url()); });

  // The update label sits at 339 + 14 = 353 and stays hidden until a check finds a newer version.
  LL_Update = label(this, "LL_Update", 16, Shape1->y() + 14, 660, 20);
  LL_Update->setTextFormat(Qt::RichText);
  // As rich text, the label hands the activated link's URL to Shell_Open.
  connect(LL_Update, &QLabel::linkActivated, this, [](const QString& url) { Shell_Open(To_Std(url)); });
  LL_Update->setVisible(false);
}

void TFTesseleFirmWare::Create_Dialogs() {
  // Each dialog takes its texts from the message table while it is created, so the window's
  // own creation step must have run.
  FNew_Project = new TFNew_Project(this);
  FOpenConf = new TFOpenConf(this);
  FAbout = new TFAbout(this);
  FSoftOptions = new TFSoftOptions(this);
  FSoftOptions->Change_Language = [this] { Change_Language(); };
  FEtherCATMaster = new TFEtherCATMaster(this);
  FEtherCATMaster_SelectDev = new TFEtherCATMaster_SelectDev(this);
  // Each sub-dialog is handed to the editor that opens it right after it is created.
  FEtherCATMaster->Select_Dev = FEtherCATMaster_SelectDev;
  FCatalog = new TFCatalog(this);
  FEtherCATMaster->Catalog = FCatalog;
  FParGen = new TFParGen(this);
  FBoot = new TFBoot(this);
  FModbus_TCP_Master_Set_Access = new TFModbus_TCP_Master_Set_Access(this);
  FEtherCATMaster_Slots = new TFEtherCATMaster_Slots(this);
  FEtherCATMaster->Slots = FEtherCATMaster_Slots;
  FEtherCATMaster_PDO_Mapping = new TFEtherCATMaster_PDO_Mapping(this);
  FEtherCATMaster->PDO_Mapping = FEtherCATMaster_PDO_Mapping;
  FEtherCATMaster_PDO_Map_Insert = new TFEtherCATMaster_PDO_Map_Insert(this);
  FEtherCATMaster_PDO_Mapping->PDO_Map_Insert = FEtherCATMaster_PDO_Map_Insert;
  FDownloadProgress = new TFDownloadProgress(this);
  Set_Download_Progress_Window(FDownloadProgress);
}

void TFTesseleFirmWare::Set_Lang() {
  // Message 0 heads the steps, and step label k gets message 1 + k. The buttons use messages 12 to
  // 28, the report button 2573 and 2574. Project labels and widths are refreshed afterwards
  // because the texts changed.
  L_Begin->setText(QMsg(0));
  for (int k = 0; k < static_cast<int>(L_Step.size()); ++k) L_Step[static_cast<std::size_t>(k)]->setText(QMsg(1 + k));
  Btn_Info->setToolTip(QMsg(12));
  Btn_Opz->setToolTip(QMsg(13));
  Btn_Close->setToolTip(QMsg(14));
  Btn_New->setText(QMsg(15));
  Btn_New->setToolTip(QMsg(22));
  Btn_Open->setText(QMsg(16));
  Btn_Open->setToolTip(QMsg(23));
  Btn_CreateBin->setText(QMsg(17));
  Btn_CreateBin->setToolTip(QMsg(26));
  Btn_Prm_Gen->setText(QMsg(20));
  Btn_Prm_Gen->setToolTip(QMsg(24));
  Btn_EtherCAT_Set_Access->setText(QMsg(21));
  Btn_EtherCAT_Set_Access->setToolTip(QMsg(25));
  Btn_Modbus_Set_Access->setText(QMsg(27));
  Btn_Modbus_Set_Access->setToolTip(QMsg(28));
  Btn_Report->setText(QMsg(2573));
  Btn_Report->setToolTip(QMsg(2574));
  Show_Project_Labels();
  Fit_Texts();
}

void TFTesseleFirmWare::Fit_Texts() {
  // The step buttons share one width, wide enough for the longest caption of the language;
  // the buttons of the second column move right when they grow.
  const std::array<QPushButton*, 5> column = {Btn_New, Btn_Prm_Gen, Btn_EtherCAT_Set_Access, Btn_Modbus_Set_Access,
                                              Btn_CreateBin};
  int width = kButton_Width;
  for (QPushButton* b : column) {
    // Each button is reset to the base width before Fitting_Width measures it, so a width fitted
    // to a longer caption in an earlier language does not carry over.
    b->resize(kButton_Width, kButton_Height);
    width = std::max(width, Fitting_Width(b));
  }
  for (QPushButton* b : column) b->resize(width, kButton_Height);
  // The second column keeps x 258 unless the first column grows past it. With width 200 it moves
  // to 80 + 200 + 8 = 288.
  const int second_x = std::max(kOpen_X, Btn_New->x() + width + 8);
  for (QPushButton* b : {Btn_Open, Btn_Report}) {
    b->setGeometry(second_x, b->y(), kButton_Width, kButton_Height);
    b->resize(Fitting_Width(b), kButton_Height);
  }
  for (QLabel* l : L_Step) {
    // Each step label is reset to 62 pixels, then fitted to its text.
    l->resize(kStep_Label_Width, l->height());
    l->resize(Fitting_Width(l), l->height());
  }
}

void TFTesseleFirmWare::Show_Project_Labels() {
  const std::string& name = App().Project.Project_Name;
  // The report button is enabled only while a project is open. Without a name, messages 9 and 10
  // are shown; with one, message 11 and the name.
  Btn_Report->setEnabled(App().Project.Is_Open());
  if (name.empty()) {
    L_Name_Conf->setText(QMsg(9));
    L_Name_Conf_L2->setText(QMsg(10));
  } else {
    L_Name_Conf->setText(QMsg(11));
    L_Name_Conf_L2->setText(To_Q(name));
  }
}

void TFTesseleFirmWare::Change_Language() {
  Set_Lang();
  // The About box and the download progress window keep their fixed texts.
  for (TForm* form : {static_cast<TForm*>(FNew_Project), static_cast<TForm*>(FOpenConf),
                      static_cast<TForm*>(FSoftOptions), static_cast<TForm*>(FBoot), static_cast<TForm*>(FParGen),
                      static_cast<TForm*>(FModbus_TCP_Master_Set_Access), static_cast<TForm*>(FEtherCATMaster),
                      static_cast<TForm*>(FEtherCATMaster_SelectDev), static_cast<TForm*>(FCatalog),
                      static_cast<TForm*>(FEtherCATMaster_Slots), static_cast<TForm*>(FEtherCATMaster_PDO_Mapping),
                      static_cast<TForm*>(FEtherCATMaster_PDO_Map_Insert)})
    if (form) form->Set_Lang();
}

bool TFTesseleFirmWare::Save_Setting() {
  TApp_State& app = App();
  // A copy of the settings gets the current project name, so app.Settings itself is unchanged. A
  // write failure is shown and gives false.
  TSettings settings = app.Settings;
  settings.Project_Name = app.Project.Project_Name;
  try {
    Write_Settings(app.Workspace.Settings_File(), settings);
    return true;
  } catch (const TFile_Error& e) {
    Prompter().Error(e.what());
    return false;
  }
}

void TFTesseleFirmWare::Set_Files() { cfq::Set_Files(App().Project); }

void TFTesseleFirmWare::Set_Update_Timer() {
  const TSettings& s = App().Settings;
  if (s.Enable_Internet && s.Enable_Update) {
    // A running timer is not restarted, so accepting the options again keeps the current
    // countdown.
    if (!Timer_Update->isActive()) Timer_Update->start();
  } else {
    Timer_Update->stop();
  }
}

void TFTesseleFirmWare::Timer_UpdateTimer() {
  Timer_Update->stop();
  if (Check_Version()) {
    // Both the URL and the message are escaped for HTML, since the label shows rich text.
    LL_Update->setText("<a href=\"" + To_Q(Download_Page_Url()).toHtmlEscaped() + "\">" + QMsg(19).toHtmlEscaped() +
                       "</a>");
    LL_Update->setVisible(true);
  } else {
    LL_Update->setVisible(false);
  }
  // After the first check the timer keeps a two-hour interval.
  Timer_Update->setInterval(7200000);
  Timer_Update->start();
}

void TFTesseleFirmWare::Create_New_Project() {
  // A cancelled dialog leaves the labels as they were.
  if (FNew_Project->exec() != QDialog::Accepted) return;
  Show_Project_Labels();
}

void TFTesseleFirmWare::Open_Project() {
  if (FOpenConf->exec() != QDialog::Accepted) return;
  // When the lock is refused, the labels and files are left unchanged.
  if (!Open_Project_Locked(FOpenConf->Name_Conf)) return;
  Show_Project_Labels();
  Set_Files();
}

void TFTesseleFirmWare::Update_Device() {
  // A stop writes nothing and the update dialog does not open.
  try {
    const TCompile_Result result = Compile_Configuration(App().Project.Project_Path);
    Write_Bank_Files(App().Project.Project_Path, result);
  } catch (const std::exception& e) {  // TCompile_Stop, TFile_Error
    Prompter().Error(e.what());
    return;
  }
  // Form_Type is set before the dialog opens.
  FBoot->Form_Type = 1;
  FBoot->exec();
}

void TFTesseleFirmWare::Write_Report() {
  const std::filesystem::path folder = App().Project.Project_Path;
  const std::filesystem::path file = Report_File_Of(folder);
  try {
    // The report goes to Report_File_Of(folder), stamped with the local time. Once written, it is
    // opened through a file URL.
    Write_Commissioning_Report(folder, file, Local_Time_Text(std::chrono::system_clock::now()));
  } catch (const std::exception& e) {  // TReport_Stop, TFile_Error
    Prompter().Error(e.what());
    return;
  }
  Shell_Open(To_Std(QUrl::fromLocalFile(To_Q(file.string())).toString()));
}

void TFTesseleFirmWare::Btn_Click(QObject* sender) {
  // New, Open, Close, Info and Options work without a project. Every later button needs an open
  // project, or message 18 is shown.
  if (sender == Btn_New) return Create_New_Project();
  if (sender == Btn_Open) return Open_Project();
  if (sender == Btn_Close) {
    close();
    return;
  }
  if (sender == Btn_Info) {
    FAbout->exec();
    return;
  }
  if (sender == Btn_Opz) {
    // Settings are saved and the timer reapplied only when the options dialog is accepted.
    if (FSoftOptions && FSoftOptions->exec() == QDialog::Accepted) {
      Save_Setting();
      Set_Update_Timer();
    }
    return;
  }
  if (!App().Project.Is_Open()) {
    Prompter().Error(Msg(18));
    return;
  }
  // The editors read and write these under the project: one that leads outside through a link
  // is refused before any editor opens.
  try {
    const TProject_State& p = App().Project;
    // Inside_Project throws TFile_Error when any of the four paths leads outside the project; its
    // result is not needed.
    for (const std::filesystem::path& f : {p.ParGen_File, p.EtherCAT_Master_File, p.ModbusTCPM_SetAccess_File,
                                           Project_ESI_Folder(p.Project_Path)})
      (void)Inside_Project(p.Project_Path, f);
  } catch (const TFile_Error& e) {
    Prompter().Error(e.what());
    return;
  }
  if (sender == Btn_Prm_Gen) {
    if (FParGen) FParGen->exec();
  } else if (sender == Btn_EtherCAT_Set_Access) {
    if (FEtherCATMaster) FEtherCATMaster->exec();
  } else if (sender == Btn_Modbus_Set_Access) {
    if (FModbus_TCP_Master_Set_Access) FModbus_TCP_Master_Set_Access->exec();
  } else if (sender == Btn_CreateBin) {
    Update_Device();
  } else if (sender == Btn_Report) {
    Write_Report();
  }
}

void TFTesseleFirmWare::closeEvent(QCloseEvent* event) {
  // The program ends even when the settings cannot be written; the error box said so.
  Save_Setting();
  // Accepting lets the close go ahead.
  event->accept();
}

}  // namespace cfq
