#pragma once
// Helpers for the GUI tests: driving modal dialogs and finding widgets by objectName.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace cfq::test {

// Runs `trigger`, which is expected to open a modal dialog, and calls `act` with that dialog
// while it is shown. The dialog is rejected afterwards if `act` left it open. Returns the
// objectName of the dialog that opened, or "" when none did.
inline std::string With_Modal(const std::function<void()>& trigger, const std::function<void(QDialog&)>& act) {
  std::string opened;
  auto poll = std::make_shared<std::function<void(int)>>();
  std::weak_ptr<std::function<void(int)>> weak = poll;
  *poll = [&opened, weak, &act](int tries) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (tries > 0)
        QTimer::singleShot(5, [weak, tries] {
          if (auto p = weak.lock()) (*p)(tries - 1);
        });
      return;
    }
    opened = dialog->objectName().toStdString();
    act(*dialog);
    // done(), not reject(): a dialog that asks before leaving must not keep the test waiting.
    if (dialog->isVisible()) dialog->done(QDialog::Rejected);
  };
  QTimer::singleShot(0, [weak] {
    if (auto p = weak.lock()) (*p)(400);
  });
  trigger();
  return opened;  // `poll` goes here, so a timer still pending finds nothing to run
}

template <class T>
T* Child(QObject& parent, const char* name) {
  T* w = parent.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << "no child named " << name;
  return w;
}

}  // namespace cfq::test
