#include "app/qt_start.h"

#include <QApplication>
#include <csignal>
#include <exception>

#include "app/qt_main_window.h"
#include "common/atomic_file.h"
#include "project/workspace.h"
#include "ui/qt_prompter.h"

namespace cfq {

namespace {

// An exception that escapes a window action (a file-system error, memory exhausted) ends in
// an error box instead of ending the program; the action's writes are atomic, so nothing is
// half-written.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      Prompter().Error(Failure_Text(e));
    }
    return false;
  }
};

}  // namespace

int Run_Configurator(int argc, char** argv) {
  // Over a file-size limit a write must fail and be reported, not kill the program.
  std::signal(SIGXFSZ, SIG_IGN);
  TApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(true);
  TFTesseleFirmWare window(Executable_Folder());
  window.show();
  return app.exec();
}

}  // namespace cfq
