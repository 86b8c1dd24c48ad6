/*
 * Filters the key presses of a chain of line edits so that a typed "." is swallowed and moves the
 * focus to the next field, with its text selected for overwriting, when that field is enabled and
 * visible.
 */
#include "ui/qt_octet_chain.h"

#include <QKeyEvent>

namespace cfq {

TOctet_Chain::TOctet_Chain(QObject* parent, std::vector<QLineEdit*> fields) : QObject(parent), fields_(std::move(fields)) {
  for (QLineEdit* f : fields_) f->installEventFilter(this);
}

bool TOctet_Chain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->text() != ".")
    return QObject::eventFilter(watched, event);
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    if (fields_[k] != watched) continue;
    if (k + 1 < fields_.size()) {
      QLineEdit* next = fields_[k + 1];
      if (next->isEnabled() && next->isVisible()) {
        next->setFocus();
        next->selectAll();
      }
    }
    // The dot is consumed even in the last field or when the next one cannot take the focus.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace cfq
