#pragma once
// The device browser: the catalog of the ESI library as a group tree filtered as the user
// types, newest revision first with older ones under it, and the details of the chosen
// device. Reading the library and importing into it run off the user-interface thread.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "ui/qt_form.h"

namespace cfq {

// The open dialogs of the import buttons (several files, or one folder); tests install one
// that answers without a window. An empty list means the user cancelled; nullptr installs the
// dialogs again.
using TImport_Chooser = std::function<QStringList(QWidget* parent, bool folder)>;
void Set_Import_Chooser(TImport_Chooser chooser);

// The device chosen with OK, copied out of the catalog (which the next reading replaces).
struct TCatalog_Choice {
  std::filesystem::path File;
  int Device_Index = 0;
  std::string Name;
};

class TFCatalog : public TForm {
  Q_OBJECT

 public:
  explicit TFCatalog(QWidget* parent = nullptr);
  ~TFCatalog() override;

  void Set_Lang() override;

  // The library folders: the workspace's ESI_Library, then the folders of the settings.
  std::vector<std::filesystem::path> Library_Folders() const;
  // Reads the library again (only new or changed files), after importing `imports` first.
  void Start_Reading(const std::vector<std::filesystem::path>& imports = {});
  bool Reading() const { return job_ != nullptr; }
  // Fills the tree for the search field's text.
  void Show_Results();
  // The device of the current tree row, if it is one.
  std::optional<TCatalog_Entry> Current_Entry() const;
  const TCatalog& Catalog() const { return catalog_; }

  // Set by OK, cleared by every showing.
  std::optional<TCatalog_Choice> Chosen;

 public slots:
  void Btn_OKClick();
  void Btn_StopClick();
  void Btn_Import_FilesClick();
  void Btn_Import_FolderClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  struct TJob;
  void Poll();
  void Finish_Job();
  void Stop_Job();
  void Show_Details();
  void Import(bool folder);

  TCatalog catalog_;
  std::unique_ptr<TCatalog_Search> search_;
  std::vector<TCatalog_Entry> shown_;  // the devices of the tree rows, by the index each row stores
  std::shared_ptr<TJob> job_;
  std::thread worker_;
  QTimer poll_;

 public:
  QLineEdit* E_Search = nullptr;
  QTreeWidget* TV_Devices = nullptr;
  QLabel* L_Details = nullptr;
  QLabel* L_Status = nullptr;
  QProgressBar* PB_Reading = nullptr;
  QPushButton* Btn_Stop = nullptr;
  QPushButton* Btn_Import_Files = nullptr;
  QPushButton* Btn_Import_Folder = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
};

}  // namespace cfq
