#pragma once
// Address fields typed one octet each: "." never enters a field; it moves the focus to the
// next field of the chain when that one can take it.

#include <QLineEdit>
#include <QObject>
#include <vector>

namespace cfq {

class TOctet_Chain : public QObject {
  Q_OBJECT

 public:
  // Watches every field of `fields` (in chain order); owned by `parent`.
  TOctet_Chain(QObject* parent, std::vector<QLineEdit*> fields);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QLineEdit*> fields_;
};

}  // namespace cfq
