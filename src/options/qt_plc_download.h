#pragma once
// The PLC software download, started from the parameters dialog's link, with its progress
// window.

#include <QProgressBar>
#include <QString>
#include <functional>
#include <string>

#include "ui/qt_form.h"

namespace cfq {

class TFDownloadProgress : public TForm {
  Q_OBJECT

 public:
  explicit TFDownloadProgress(QWidget* parent = nullptr);
  // Transfer progress in percent; lets the user interface breathe.
  void HttpWork(int percent);

  QProgressBar* ProgressBar1 = nullptr;
};

// Asks, chooses the file, downloads the archive and reports the outcome.
void Download_PLC_Software(QWidget* parent);

// The save dialog; tests install a chooser that answers without a window. An empty result
// means the user cancelled.
using TSave_File_Chooser = std::function<QString(QWidget* parent, const QString& initial_folder, const QString& proposed)>;
void Set_Save_File_Chooser(TSave_File_Chooser chooser);

// Where the archive comes from; tests point it at a local server with their own certificate.
void Set_PLC_Archive_Source(std::string url, std::string ca_file = {});

// The folder the save dialog starts in: <home>/Download, or the home folder when missing.
QString PLC_Download_Folder();

// The progress window the download shows: the one the main window created, else one made on
// first use.
TFDownloadProgress* Download_Progress_Window();
void Set_Download_Progress_Window(TFDownloadProgress* window);

}  // namespace cfq
