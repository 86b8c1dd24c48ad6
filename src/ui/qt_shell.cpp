/*
 * Routes Shell_Open through a replaceable handler kept in a function-local static, falling back to
 * QDesktopServices when the handler is empty.
 */
#include "ui/qt_shell.h"

#include <QDesktopServices>
#include <QUrl>

#include "ui/qt_text.h"

namespace cfq {

namespace {

TShell_Open_Handler& Handler() {
  static TShell_Open_Handler handler;
  return handler;
}

}  // namespace

void Shell_Open(const std::string& url) {
  // An empty std::function tests false, so installing an empty handler restores the system path.
  if (Handler()) {
    Handler()(url);
    return;
  }
  QDesktopServices::openUrl(QUrl(To_Q(url)));
}

TShell_Open_Handler Install_Shell_Open_Handler(TShell_Open_Handler handler) {
  TShell_Open_Handler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

}  // namespace cfq
