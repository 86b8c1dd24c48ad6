/*
 * Presents the device catalog as a dialog: it reads and optionally imports ESI files on a worker
 * thread, searches as the user types, and returns the device the user picks. The worker and the
 * GUI share one TJob through a shared_ptr, and a 40 ms timer on the GUI thread watches its
 * progress and finished flag. When the job is finished, Finish_Job joins the thread, replaces
 * catalog_ and search_, and rebuilds the tree. Device rows carry an index into shown_ under
 * kRole_Entry, and Current_Entry turns the current row back into a catalog entry for the details
 * pane and for OK.
 */
#include "catalog/qt_catalog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <atomic>
#include <map>

#include "common/atomic_file.h"
#include "common/fill_message.h"
#include "ui/qt_globals.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {

namespace fs = std::filesystem;

namespace {

constexpr int kClient_Width = 980, kClient_Height = 620, kTitle_Height = 56;
constexpr int kRole_Entry = Qt::UserRole + 1;  // index into shown_, -1 for vendor and group rows

// With folder set it returns one directory, or an empty list when cancelled; otherwise it returns
// any number of chosen .xml files.
QStringList Import_Dialog(QWidget* parent, bool folder) {
  if (folder) {
    const QString dir = QFileDialog::getExistingDirectory(parent, QMsg(2807));
    return dir.isEmpty() ? QStringList() : QStringList{dir};
  }
  return QFileDialog::getOpenFileNames(parent, QMsg(2806), QString(), "ESI File (*.xml)");
}

// A function-local static, so a chooser installed by Set_Import_Chooser stays in effect for every
// dialog afterwards.
TImport_Chooser& Chooser() {
  static TImport_Chooser chooser = Import_Dialog;
  return chooser;
}

QString Html(const std::string& s) { return To_Q(s).toHtmlEscaped(); }

}  // namespace

// Passing an empty chooser puts the file dialog back.
void Set_Import_Chooser(TImport_Chooser chooser) { Chooser() = chooser ? std::move(chooser) : TImport_Chooser(Import_Dialog); }

// One run of the worker: import (when asked), then the catalog update.
struct TFCatalog::TJob {
  // Shared with the worker: the worker advances Done and Total, and the GUI reads them and sets
  // Cancel.
  TCatalog_Progress progress;
  std::vector<fs::path> folders, imports;
  fs::path library, cache;
  // Tells Poll whether the import message or the reading message is the one to show.
  std::atomic<bool> importing{false};
  // The worker sets this only after result, import_report and failure are written, so Poll reads
  // them only once it is true.
  std::atomic<bool> finished{false};
  TCatalog result;
  std::optional<TImport_Report> import_report;
  std::string failure;  // what stopped the worker outside any one file
};

TFCatalog::TFCatalog(QWidget* parent) : TForm(parent, "FCatalog") {
  Set_Resizable_Client_Size(kClient_Width, kClient_Height);
  Build_Title_Panel(kClient_Width, kTitle_Height);

  auto* body = new QWidget(this);
  body->setObjectName("P_Catalog");
  body->setGeometry(0, kTitle_Height, kClient_Width, kClient_Height - kTitle_Height);
  Anchor(body, 0, 1, 0, 1);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* head = new QHBoxLayout;
  E_Search = new QLineEdit(body);
  E_Search->setObjectName("E_Search");
  E_Search->setClearButtonEnabled(true);
  head->addWidget(E_Search, 1);
  Btn_Import_Files = New_Button(body, "Btn_Import_Files");
  Btn_Import_Folder = New_Button(body, "Btn_Import_Folder");
  head->addWidget(Btn_Import_Files);
  head->addWidget(Btn_Import_Folder);
  layout->addLayout(head);

  auto* split = new QSplitter(Qt::Horizontal, body);
  split->setObjectName("SP_Catalog");
  TV_Devices = new QTreeWidget(split);
  TV_Devices->setObjectName("TV_Devices");
  TV_Devices->setColumnCount(4);
  TV_Devices->setUniformRowHeights(true);
  TV_Devices->setAlternatingRowColors(true);
  TV_Devices->header()->setStretchLastSection(false);
  TV_Devices->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  TV_Devices->setColumnWidth(0, 230);
  TV_Devices->setColumnWidth(2, 100);
  TV_Devices->setColumnWidth(3, 100);
  L_Details = new QLabel(split);
  L_Details->setObjectName("L_Details");
  L_Details->setWordWrap(true);
  L_Details->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  L_Details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  L_Details->setMargin(6);
  L_Details->setMinimumWidth(220);
  split->addWidget(TV_Devices);
  split->addWidget(L_Details);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setSizes({680, 280});
  layout->addWidget(split, 1);

  auto* progress = new QHBoxLayout;
  PB_Reading = new QProgressBar(body);
  PB_Reading->setObjectName("PB_Reading");
  PB_Reading->setTextVisible(true);
  progress->addWidget(PB_Reading, 1);
  Btn_Stop = New_Button(body, "Btn_Stop");
  progress->addWidget(Btn_Stop);
  layout->addLayout(progress);

  auto* foot = new QHBoxLayout;
  L_Status = New_Label(body, "L_Status");
  L_Status->setWordWrap(true);
  foot->addWidget(L_Status, 1);
  Btn_OK = New_Button(body, "Btn_OK");
  Btn_Cancel = New_Button(body, "Btn_Cancel");
  Btn_OK->setMinimumWidth(100);
  Btn_Cancel->setMinimumWidth(100);
  foot->addWidget(Btn_OK);
  foot->addWidget(Btn_Cancel);
  layout->addLayout(foot);
  PB_Reading->hide();
  Btn_Stop->hide();

  // Every edit of the search text rebuilds the tree.
  connect(E_Search, &QLineEdit::textChanged, this, &TFCatalog::Show_Results);
  connect(TV_Devices, &QTreeWidget::currentItemChanged, this, &TFCatalog::Show_Details);
  // Heading and error rows carry -1, so only a device row acts as OK on a double click.
  connect(TV_Devices, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item && item->data(0, kRole_Entry).toInt() >= 0) Btn_OKClick();
  });
  connect(Btn_OK, &QPushButton::clicked, this, &TFCatalog::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_Stop, &QPushButton::clicked, this, &TFCatalog::Btn_StopClick);
  connect(Btn_Import_Files, &QPushButton::clicked, this, &TFCatalog::Btn_Import_FilesClick);
  connect(Btn_Import_Folder, &QPushButton::clicked, this, &TFCatalog::Btn_Import_FolderClick);
  poll_.setInterval(40);
  connect(&poll_, &QTimer::timeout, this, &TFCatalog::Poll);
  Set_Lang();
}

// The thread must be joined before it is destroyed; cancelling first keeps the wait short.
TFCatalog::~TFCatalog() {
  // Nothing is shown any more: the worker is only stopped and waited for.
  if (job_) job_->progress.Cancel = true;
  if (worker_.joinable()) worker_.join();
}

void TFCatalog::Set_Lang() {
  setWindowTitle(QMsg(2802));
  L_SW_Desc->setText(QMsg(2803));
  E_Search->setPlaceholderText(QMsg(2804));
  E_Search->setToolTip(QMsg(2805));
  Btn_Import_Files->setText(QMsg(2806));
  Btn_Import_Folder->setText(QMsg(2807));
  Btn_Import_Files->setToolTip(QMsg(2843));
  Btn_Import_Folder->setToolTip(QMsg(2843));
  TV_Devices->setHeaderLabels({QMsg(2808), QMsg(2809), QMsg(2810), QMsg(2811)});
  Btn_Stop->setText(QMsg(2822));
  Btn_OK->setText(QMsg(2844));
  Btn_OK->setToolTip(QMsg(2846));
  Btn_Cancel->setText(QMsg(2845));
  // Minimum widths follow the translated text plus 24 px of padding.
  for (QPushButton* b : {Btn_Import_Files, Btn_Import_Folder, Btn_Stop})
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
  // The tree and status hold translated texts, such as the fallback group name, so they are
  // rebuilt once a search exists.
  if (search_) Show_Results();
}

std::vector<fs::path> TFCatalog::Library_Folders() const {
  // The program's own library folder comes first, then each folder from the settings.
  std::vector<fs::path> folders{ESI_Library_Folder(App().Workspace.Program_Path)};
  for (const std::string& f : App().Settings.Catalog_Folders) folders.emplace_back(f);
  return folders;
}

void TFCatalog::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  // Spontaneous show events, such as the system restoring the window, are ignored; each show from
  // the program clears the last choice and starts reading unless a reading is already running.
  if (event->spontaneous()) return;
  Chosen.reset();
  E_Search->setFocus();
  if (!Reading()) Start_Reading();
}

void TFCatalog::done(int result) {
  // Closing stops a reading in progress; what it read so far is in the cache already.
  Stop_Job();
  TForm::done(result);
}

// Only one job runs at a time, and a call made during one is dropped. A range of 0..0 shows a busy
// bar until Poll learns the total.
void TFCatalog::Start_Reading(const std::vector<fs::path>& imports) {
  if (Reading()) return;
  auto job = std::make_shared<TJob>();
  job->folders = Library_Folders();
  job->imports = imports;
  job->library = ESI_Library_Folder(App().Workspace.Program_Path);
  job->cache = Catalog_Cache_File(App().Workspace.Program_Path);
  job->importing = !imports.empty();
  job_ = job;
  PB_Reading->setRange(0, 0);
  PB_Reading->setFormat(QString());
  PB_Reading->show();
  Btn_Stop->show();
  Btn_Stop->setEnabled(true);
  Btn_Import_Files->setEnabled(false);
  Btn_Import_Folder->setEnabled(false);
  // The thread holds its own shared_ptr to the job, so the job stays alive after job_ is reset.
  worker_ = std::thread([job] {
    try {
      if (!job->imports.empty()) {
        std::error_code ec;
        // A failure to create the folder is left in ec and not acted on here.
        std::filesystem::create_directories(job->library, ec);
        job->import_report = Import_To_Library(job->imports, job->library, &job->progress);
        // The same progress object counts again for the update, so Done starts over from zero.
        job->progress.Done = 0;
        job->importing = false;
      }
      // A cancel during the import skips the update, and the result is marked as cancelled.
      if (!job->progress.Cancel) job->result = Update_Catalog(job->folders, job->cache, &job->progress);
      else job->result.Cancelled = true;
    } catch (const std::exception& e) {
      // Out of memory or a file-system failure outside any one file: nothing is shown as read.
      job->result = TCatalog();
      job->result.Cancelled = true;
      job->failure = Failure_Text(e);
    }
    job->finished = true;
  });
  poll_.start();
  Poll();
}

void TFCatalog::Poll() {
  if (!job_) return;
  // The values are read once, so the bar, its range and its text agree within one tick.
  const std::size_t done = job_->progress.Done, total = job_->progress.Total;
  if (total > 0) {
    PB_Reading->setRange(0, static_cast<int>(total));
    PB_Reading->setValue(static_cast<int>(done));
    PB_Reading->setFormat(
        To_Q(Fill_Message(Msg(job_->importing ? 2841 : 2821), {std::to_string(done), std::to_string(total)})));
  }
  if (job_->finished) Finish_Job();
}

// Called either after the worker has set finished, or from Stop_Job after it has been cancelled
// and joined, so the join here does not wait on a running read.
void TFCatalog::Finish_Job() {
  poll_.stop();
  if (worker_.joinable()) worker_.join();
  std::shared_ptr<TJob> job = std::move(job_);
  job_.reset();
  PB_Reading->hide();
  Btn_Stop->hide();
  Btn_Import_Files->setEnabled(true);
  Btn_Import_Folder->setEnabled(true);
  // The rows point into the catalog being replaced.
  TV_Devices->clear();
  shown_.clear();
  // search_ points into catalog_, so it goes before catalog_ is replaced and is built again after.
  search_.reset();
  catalog_ = std::move(job->result);
  search_ = std::make_unique<TCatalog_Search>(catalog_);
  Show_Results();
  if (!job->failure.empty()) Prompter().Error(job->failure);
  if (job->import_report) {
    const TImport_Report& r = *job->import_report;
    // Message 2837 is filled with the counts of written and unchanged files; any refused reasons
    // follow one per line, and a warning is shown instead of information.
    std::string text =
        Fill_Message(Msg(2837), {std::to_string(r.Written.size()), std::to_string(r.Unchanged.size())});
    if (r.Refused.empty()) {
      Prompter().Information(text);
    } else {
      text += "\n\n" + Msg(2840);
      for (const std::string& why : r.Refused) text += "\n" + why;
      Prompter().Warning(text);
    }
  }
}

// Waits for the worker and then finishes the job normally, so whatever was read before the cancel
// is shown.
void TFCatalog::Stop_Job() {
  if (!job_) return;
  job_->progress.Cancel = true;
  if (worker_.joinable()) worker_.join();
  Finish_Job();
}

// This only asks the worker to stop; Poll finishes the job once the worker returns, and the button
// is disabled so it is not pressed again.
void TFCatalog::Btn_StopClick() {
  if (job_) job_->progress.Cancel = true;
  Btn_Stop->setEnabled(false);
}

// Cancelling the chooser gives an empty list and starts nothing.
void TFCatalog::Import(bool folder) {
  const QStringList chosen = Chooser()(this, folder);
  if (chosen.isEmpty()) return;
  std::vector<fs::path> sources;
  for (const QString& s : chosen) sources.emplace_back(To_Std(s));
  Start_Reading(sources);
}

void TFCatalog::Btn_Import_FilesClick() { Import(false); }
void TFCatalog::Btn_Import_FolderClick() { Import(true); }

void TFCatalog::Show_Results() {
  // Repaints are held back until the whole tree is built; before the first reading ends search_ is
  // null and no products are listed.
  TV_Devices->setUpdatesEnabled(false);
  TV_Devices->clear();
  shown_.clear();
  const std::string query = To_Std(E_Search->text());
  std::vector<TCatalog_Product> products = search_ ? search_->Search(query) : std::vector<TCatalog_Product>();

  // Vendor, then group, in the order of their best product (the search's order); rows of a
  // product: its newest revision, the older ones under it.
  std::map<std::string, QTreeWidgetItem*> vendors, groups;
  std::vector<QTreeWidgetItem*> top;
  for (const TCatalog_Product& p : products) {
    const TCatalog_Entry& newest = p.Revisions.front();
    // The vendor id stands in when the file has no vendor name.
    const std::string vendor = newest.File->Vendor_Name.empty() ? newest.File->Vendor_Id : newest.File->Vendor_Name;
    // The map slot starts out null, so each vendor text gets one top-level row, created at its
    // first product.
    QTreeWidgetItem*& v = vendors[vendor];
    if (!v) {
      v = new QTreeWidgetItem(QStringList{To_Q(vendor)});
      v->setData(0, kRole_Entry, -1);
      QFont f = v->font(0);
      f.setBold(true);
      v->setFont(0, f);
      top.push_back(v);
    }
    // The group and the groups above it, each a row of its own.
    std::vector<std::string> path = Catalog_Group_Path(*newest.File, *newest.Device);
    if (path.empty()) path.push_back(Msg(2842));
    QTreeWidgetItem* parent = v;
    // The key joins the vendor and the group path with '\n', e.g. "Acme\nCouplers\nDigital", so a
    // group name under another vendor or parent gets its own row.
    std::string key = vendor;
    for (const std::string& group : path) {
      key += '\n' + group;
      QTreeWidgetItem*& g = groups[key];
      if (!g) {
        g = new QTreeWidgetItem(parent, QStringList{To_Q(group)});
        g->setData(0, kRole_Entry, -1);
      }
      parent = g;
    }
    for (std::size_t k = 0; k < p.Revisions.size(); ++k) {
      const TCatalog_Entry& e = p.Revisions[k];
      auto* item = new QTreeWidgetItem(parent, QStringList{To_Q(e.Device->Type), To_Q(e.Device->Name),
                                                           To_Q(e.Device->Revision), To_Q(e.Device->Product_Code)});
      // The row's data is the entry's index in shown_, which Current_Entry reads back.
      item->setData(0, kRole_Entry, static_cast<int>(shown_.size()));
      shown_.push_back(e);
      // The newest revision goes under the group, and each older revision goes under that newest
      // row.
      if (k == 0) parent = item;
    }
  }
  std::size_t errors = 0;
  for (const TCatalog_File& f : catalog_.Files) errors += f.Error.empty() ? 0 : 1;
  // Files that failed to read are listed under one red heading, only while browsing with an empty
  // query.
  if (query.empty() && errors > 0) {
    auto* e = new QTreeWidgetItem(QStringList{QMsg(2824)});
    e->setData(0, kRole_Entry, -1);
    e->setForeground(0, QColor(170, 0, 0));
    for (const TCatalog_File& f : catalog_.Files) {
      if (f.Error.empty()) continue;
      // The file is named in the first column: the reason follows without its path.
      auto* row = new QTreeWidgetItem(e, QStringList{To_Q(f.Path.filename().string()), To_Q(Catalog_Error_Reason(f))});
      row->setData(0, kRole_Entry, -1);
      row->setToolTip(1, To_Q(f.Error));
    }
    top.push_back(e);
  }
  // Top-level rows keep the order in which they were first met, which is the order of the search
  // results.
  TV_Devices->addTopLevelItems(QList<QTreeWidgetItem*>(top.begin(), top.end()));
  // Vendor and group rows are headings across the columns.
  for (QTreeWidgetItem* t : top) t->setFirstColumnSpanned(true);
  for (const auto& [key, g] : groups) g->setFirstColumnSpanned(true);
  // A search shows every match; browsing shows vendors and groups, opened when few.
  if (!query.empty() || vendors.size() <= 1) {
    for (QTreeWidgetItem* v : top) v->setExpanded(true);
    for (const auto& [key, g] : groups) g->setExpanded(!query.empty() || top.size() <= 2);
  }
  // The best match becomes current.
  QTreeWidgetItem* first = nullptr;
  // The walk is depth-first in insertion order, and the best product's vendor and group chain were
  // created first, so the first device row is that product's newest revision; while browsing no
  // row is made current.
  for (QTreeWidgetItemIterator it(TV_Devices); *it && !first; ++it)
    if ((*it)->data(0, kRole_Entry).toInt() >= 0 && (!query.empty())) first = *it;
  if (first) TV_Devices->setCurrentItem(first);
  TV_Devices->setUpdatesEnabled(true);

  std::size_t devices = 0, files = 0;
  for (const TCatalog_File& f : catalog_.Files) {
    devices += f.Devices.size();
    // devices counts every file's devices, including those in module documents.
    files += f.Module_Document ? 0 : 1;  // module documents come with their descriptions
  }
  std::string status = Fill_Message(Msg(2823), {std::to_string(devices), std::to_string(files)});
  // A cancelled read adds a note to the counts; an empty catalog with no reading running replaces
  // the counts with message 2827.
  if (catalog_.Cancelled) status += "  " + Msg(2825);
  else if (catalog_.Files.empty() && !Reading()) status = Msg(2827);
  L_Status->setText(To_Q(status));
  // After the rebuild the current row may be gone, so the details and the OK button are brought up
  // to date.
  Show_Details();
}

std::optional<TCatalog_Entry> TFCatalog::Current_Entry() const {
  const QTreeWidgetItem* item = TV_Devices->currentItem();
  if (!item) return std::nullopt;
  const int k = item->data(0, kRole_Entry).toInt();
  // Heading rows (-1) and indexes past shown_ give no entry.
  if (k < 0 || static_cast<std::size_t>(k) >= shown_.size()) return std::nullopt;
  return shown_[static_cast<std::size_t>(k)];
}

void TFCatalog::Show_Details() {
  const std::optional<TCatalog_Entry> e = Current_Entry();
  // OK is enabled only while a device row is current.
  Btn_OK->setEnabled(e.has_value());
  if (!e) {
    L_Details->clear();
    return;
  }
  const TCatalog_Device& d = *e->Device;
  // Every catalog text goes through Html, so markup in the ESI data is shown as plain text.
  QString html = "<b>" + Html(d.Type) + "</b><br>" + Html(d.Name) + "<br><br><table cellspacing=\"3\">";
  auto row = [&html](int label, const QString& value) {
    html += "<tr><td valign=\"top\"><i>" + QMsg(label).toHtmlEscaped() + "</i></td><td>" + value + "</td></tr>";
  };
  row(2812, Html(e->File->Vendor_Name.empty() ? e->File->Vendor_Id : e->File->Vendor_Name));
  std::string groups;
  // The group path is joined with " / ", e.g. "Couplers / Digital".
  for (const std::string& g : Catalog_Group_Path(*e->File, d)) groups += (groups.empty() ? "" : " / ") + g;
  row(2818, Html(groups));
  row(2813, Html(d.Product_Code));
  row(2814, Html(d.Revision));
  row(2815, QMsg(d.Has_Slots ? 2819 : 2820).toHtmlEscaped());
  row(2816, Html(e->File->Path.string()));
  row(2817, QString::number(d.Device_Index));
  html += "</table>";
  L_Details->setText(html);
}

void TFCatalog::Btn_OKClick() {
  const std::optional<TCatalog_Entry> e = Current_Entry();
  if (!e) {
    Prompter().Error(Msg(2826));
    return;
  }
  // The choice keeps the file path, device index and name rather than the entry, whose pointers go
  // stale once catalog_ is replaced.
  Chosen = TCatalog_Choice{e->File->Path, e->Device->Device_Index, e->Device->Name};
  accept();
}

}  // namespace cfq
