#include "app/qt_start.h"

#include <QApplication>

#include "app/qt_main_window.h"
#include "project/workspace.h"

namespace cfq {

int Run_Configurator(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(true);
  TFTesseleFirmWare window(Executable_Folder());
  window.show();
  return app.exec();
}

}  // namespace cfq
