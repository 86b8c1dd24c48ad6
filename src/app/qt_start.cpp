#include "app/qt_start.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/workspace.h"
#include "lang/message_table.h"

namespace cfq {

int Run_Configurator(int argc, char** argv) {
  QApplication app(argc, argv);
  Build_Message_Table();
  const TWorkspace ws = Locate_Workspace(Executable_Folder());
  Create_Workspace_Folders(ws);
  TSettings settings = Read_Settings(ws.Settings_File());
  Load_Language(ws.Language_Path, settings.Current_Language);

  QMainWindow window;
  window.setWindowTitle(QString::fromStdString(Msg(0)));
  auto* label = new QLabel(QString::fromStdString(Msg(9)), &window);
  window.setCentralWidget(label);
  window.show();
  return app.exec();
}

}  // namespace cfq
