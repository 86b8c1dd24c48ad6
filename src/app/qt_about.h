#pragma once
// The About box: fixed English texts, the maker's logo and web address.

#include <QPushButton>

#include "ui/qt_form.h"

namespace cfq {

class TFAbout : public TForm {
  Q_OBJECT

 public:
  explicit TFAbout(QWidget* parent);

  TClick_Label* Image1;     // logo
  TClick_Label* LL_Web;     // the maker's web address
  QPushButton* Btn_OK;
};

// The logo drawn for the About box and the window icon.
QPixmap Logo_Picture(int size);

}  // namespace cfq
