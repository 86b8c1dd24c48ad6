/*
 * Keeps one replaceable, process-wide prompter, with a message-box implementation and a scripted
 * one for tests. Prompter() returns the installed prompter or, when none is installed, a
 * function-local message-box prompter. Install_Prompter swaps ownership and hands back the
 * prompter it replaced, which TScripted_Prompter_Scope keeps and puts back when it is destroyed.
 * The message-box path maps the portable icon, button and answer enums onto QMessageBox and back.
 */
#include "ui/qt_prompter.h"

#include <QApplication>
#include <QMessageBox>

#include "common/sw_info.h"

namespace cfq {

namespace {

// A function-local static is built on first use, so installing works from any point in start-up.
std::unique_ptr<TPrompter>& Installed() {
  static std::unique_ptr<TPrompter> p;
  return p;
}

}  // namespace

TPrompter& Prompter() {
  // This fallback lives for the whole program; installing nullptr makes it current again.
  static TMessage_Box_Prompter message_boxes;
  TPrompter* p = Installed().get();
  return p ? *p : message_boxes;
}

std::unique_ptr<TPrompter> Install_Prompter(std::unique_ptr<TPrompter> p) {
  // The caller takes ownership of the prompter returned; the slot is empty only until the next
  // line.
  std::unique_ptr<TPrompter> previous = std::move(Installed());
  Installed() = std::move(p);
  return previous;
}

TAnswer TMessage_Box_Prompter::Ask(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text) {
  return Show(icon, buttons, text, std::nullopt);
}

TAnswer TMessage_Box_Prompter::Ask_With_Default(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text,
                                                TAnswer default_answer) {
  return Show(icon, buttons, text, default_answer);
}

TAnswer TMessage_Box_Prompter::Show(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text,
                                    std::optional<TAnswer> default_answer) {
  // The switch covers all four icons; the starting value only keeps the variable set.
  QMessageBox::Icon qicon = QMessageBox::Critical;
  switch (icon) {
    case TPrompt_Icon::Error: qicon = QMessageBox::Critical; break;
    case TPrompt_Icon::Warning: qicon = QMessageBox::Warning; break;
    case TPrompt_Icon::Information: qicon = QMessageBox::Information; break;
    case TPrompt_Icon::Confirmation: qicon = QMessageBox::Question; break;
  }
  QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
  // Escape, like closing the box, picks No for Yes/No, Cancel for Yes/No/Cancel and Ok for an OK
  // box.
  QMessageBox::StandardButton escape = QMessageBox::Ok;
  if (buttons == TPrompt_Buttons::Yes_No) {
    qbuttons = QMessageBox::Yes | QMessageBox::No;
    escape = QMessageBox::No;
  } else if (buttons == TPrompt_Buttons::Yes_No_Cancel) {
    qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    escape = QMessageBox::Cancel;
  }
  // activeWindow() can be null, in which case the box has no parent window.
  QMessageBox box(qicon, QString::fromUtf8(SW_Code.data(), static_cast<qsizetype>(SW_Code.size())),
                  QString::fromStdString(text), qbuttons, QApplication::activeWindow());
  box.setEscapeButton(escape);
  if (default_answer) {
    switch (*default_answer) {
      case TAnswer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
      case TAnswer::No: box.setDefaultButton(QMessageBox::No); break;
      case TAnswer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
      case TAnswer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
    }
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    case QMessageBox::Cancel: return TAnswer::Cancel;
    case QMessageBox::Ok: return TAnswer::Ok;
    // Any result that is not one of the four buttons maps to No for Yes/No and to Cancel
    // otherwise, an OK box included.
    default: return buttons == TPrompt_Buttons::Yes_No ? TAnswer::No : TAnswer::Cancel;
  }
}

TAnswer TScripted_Prompter::Ask(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text) {
  Prompts.push_back({icon, buttons, text});
  // OK boxes take no scripted answer, so a script lists answers only for real questions.
  if (buttons == TPrompt_Buttons::Ok) return TAnswer::Ok;
  // An exhausted script answers as a closed box would.
  if (Answers.empty()) return buttons == TPrompt_Buttons::Yes_No ? TAnswer::No : TAnswer::Cancel;
  // Answers are used first in, first out, whatever the question's buttons.
  TAnswer a = Answers.front();
  Answers.pop_front();
  return a;
}

TAnswer TScripted_Prompter::Ask_With_Default(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text,
                                             TAnswer default_answer) {
  const TAnswer a = Ask(icon, buttons, text);
  // Ask has just recorded this prompt, so back() is it; storing the default lets a test check
  // which button Enter would have pressed.
  Prompts.back().default_answer = default_answer;
  return a;
}

std::vector<std::string> TScripted_Prompter::Texts() const {
  std::vector<std::string> texts;
  for (const TPrompt& p : Prompts) texts.push_back(p.text);
  return texts;
}

TScripted_Prompter_Scope::TScripted_Prompter_Scope() {
  auto p = std::make_unique<TScripted_Prompter>();
  prompter_ = p.get();
  // prompter_ points into the object that the installed slot now owns.
  previous_ = Install_Prompter(std::move(p));
}

// Putting the previous prompter back destroys the scripted one, so pointers from operator-> must
// not be used afterwards; nested scopes each restore the prompter they replaced.
TScripted_Prompter_Scope::~TScripted_Prompter_Scope() { Install_Prompter(std::move(previous_)); }

}  // namespace cfq
