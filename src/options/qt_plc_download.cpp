/*
 * Downloads the PLC setup archive to a file the user picks, showing a non-modal progress bar while
 * it runs. Three function-local statics hold the parts that can be replaced: the save chooser, the
 * archive source (URL and optional CA file) and the progress window, each with its own setter.
 * Download_PLC_Software runs its steps in order: it asks for confirmation, chooses the file, asks
 * before removing an existing one, resets and shows the progress window, and hands Download_File a
 * progress callback. It then closes the window and reports success or the TWeb_Error text.
 */
#include "options/qt_plc_download.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "common/maker_web.h"
#include "options/web_client.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {

namespace {

// The default passes DontConfirmOverwrite because Download_PLC_Software asks about an existing
// file itself.
TSave_File_Chooser& Chooser() {
  static TSave_File_Chooser chooser = [](QWidget* parent, const QString& folder, const QString& proposed) {
    return QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(proposed),
                                        QString(), nullptr, QFileDialog::DontConfirmOverwrite);
  };
  return chooser;
}

struct TArchive_Source {
  std::string url = "https://" + std::string(Maker_Web_Host) + "/download/Setup_QRL_PLC.zip";
  std::string ca_file;
};

TArchive_Source& Source() {
  static TArchive_Source source;
  return source;
}

// A QPointer turns null when its window is destroyed, so Download_Progress_Window makes a new one
// instead of returning a dangling pointer.
QPointer<TFDownloadProgress>& Progress_Window() {
  static QPointer<TFDownloadProgress> window;
  return window;
}

}  // namespace

TFDownloadProgress::TFDownloadProgress(QWidget* parent) : TForm(parent, "FDownloadProgress") {
  setModal(false);
  setWindowTitle("Download Progress");
  Set_Client_Size(300, 47);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setGeometry(10, 12, 280, 22);
}

void TFDownloadProgress::HttpWork(int percent) {
  ProgressBar1->setValue(percent);
  // The transfer blocks this thread inside Download_File, so events are processed here to repaint
  // the bar and keep the window responsive; this is also why a second click can arrive while a
  // download runs.
  QApplication::processEvents();
}

void Set_Save_File_Chooser(TSave_File_Chooser chooser) { Chooser() = std::move(chooser); }

void Set_PLC_Archive_Source(std::string url, std::string ca_file) {
  Source().url = std::move(url);
  Source().ca_file = std::move(ca_file);
}

void Set_Download_Progress_Window(TFDownloadProgress* window) { Progress_Window() = window; }

TFDownloadProgress* Download_Progress_Window() {
  // The window made here gets whichever window is active at that first use as its parent.
  if (!Progress_Window()) Progress_Window() = new TFDownloadProgress(QApplication::activeWindow());
  return Progress_Window();
}

QString PLC_Download_Folder() {
#ifdef _WIN32
  const QString home = qEnvironmentVariable("USERPROFILE");
#else
  const QString home = QDir::homePath();
#endif
  const QString folder = QDir(home).filePath("Download");
  return QFileInfo(folder).isDir() ? folder : home;
}

void Download_PLC_Software(QWidget* parent) {
  // The window keeps working while the archive arrives; a second click on the link must not
  // start a second download inside the first.
  static bool running = false;
  if (running) return;
  running = true;
  // The destructor clears the flag on every exit path, including the early returns below and any
  // exception leaving the function.
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{running};
  if (Prompter().Yes_No_Cancel(Msg(1506)) != TAnswer::Yes) return;
  const QString file = Chooser()(parent, PLC_Download_Folder(), "Setup_QRL_PLC.zip");
  if (file.isEmpty()) return;
  // The chooser does not confirm overwriting, so an existing file is removed here only after a
  // Yes; if removal fails, the download never starts.
  if (QFileInfo::exists(file)) {
    if (Prompter().Yes_No_Cancel(Msg(1507)) != TAnswer::Yes) return;
    if (!QFile::remove(file)) {
      Prompter().Error(Msg(1508));
      return;
    }
  }
  TFDownloadProgress* progress = Download_Progress_Window();
  // The window is reused from one download to the next, so the bar starts again from zero.
  progress->ProgressBar1->setValue(0);
  progress->show();
  TDownload_Options options;
  options.ca_file = Source().ca_file;
  options.progress = [progress](int percent) { progress->HttpWork(percent); };
  try {
    Download_File(Source().url, file.toStdString(), options);
  } catch (const TWeb_Error& e) {
    // The window is closed on the failure path as well, before the error text is shown.
    progress->close();
    Prompter().Error(e.what());
    return;
  }
  progress->close();
  Prompter().Information(Msg(1509));
}

}  // namespace cfq
