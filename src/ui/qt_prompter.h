#pragma once
// Every message box of the program goes through the prompter, so that tests can install a
// scripted one that records each text and answers it.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace cfq {

enum class TPrompt_Icon { Error, Warning, Information, Confirmation };
enum class TPrompt_Buttons { Ok, Yes_No, Yes_No_Cancel };
enum class TAnswer { Ok, Yes, No, Cancel };

class TPrompter {
 public:
  virtual ~TPrompter() = default;
  // Shows `text` with `icon` and `buttons` and returns the answer; closing the box counts
  // as No (Yes/No) or Cancel (Yes/No/Cancel).
  virtual TAnswer Ask(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text) = 0;
  // As Ask, with `default_answer` on the button that Enter presses.
  virtual TAnswer Ask_With_Default(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text,
                                   TAnswer default_answer) {
    (void)default_answer;
    return Ask(icon, buttons, text);
  }

  void Error(const std::string& text) { Ask(TPrompt_Icon::Error, TPrompt_Buttons::Ok, text); }
  void Warning(const std::string& text) { Ask(TPrompt_Icon::Warning, TPrompt_Buttons::Ok, text); }
  void Information(const std::string& text) { Ask(TPrompt_Icon::Information, TPrompt_Buttons::Ok, text); }
  // True only for Yes.
  bool Yes_No(const std::string& text, TPrompt_Icon icon = TPrompt_Icon::Confirmation) {
    return Ask(icon, TPrompt_Buttons::Yes_No, text) == TAnswer::Yes;
  }
  TAnswer Yes_No_Cancel(const std::string& text, TPrompt_Icon icon = TPrompt_Icon::Confirmation) {
    return Ask(icon, TPrompt_Buttons::Yes_No_Cancel, text);
  }
  // True only for Yes; No is the default button, for questions whose Yes destroys something.
  bool Yes_No_Default_No(const std::string& text, TPrompt_Icon icon = TPrompt_Icon::Warning) {
    return Ask_With_Default(icon, TPrompt_Buttons::Yes_No, text, TAnswer::No) == TAnswer::Yes;
  }
};

// The prompter in use: the message-box prompter unless another was installed.
TPrompter& Prompter();

// Installs `p` (nullptr: back to message boxes) and returns the one it replaces.
std::unique_ptr<TPrompter> Install_Prompter(std::unique_ptr<TPrompter> p);

// Message boxes over the active window, titled with the software code.
class TMessage_Box_Prompter : public TPrompter {
 public:
  TAnswer Ask(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text) override;
  TAnswer Ask_With_Default(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text,
                           TAnswer default_answer) override;

 private:
  TAnswer Show(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text,
               std::optional<TAnswer> default_answer);
};

// For tests: records every prompt and answers from a script. A question with an empty
// script is answered No (Yes/No) or Cancel (Yes/No/Cancel); an OK box is answered Ok.
class TScripted_Prompter : public TPrompter {
 public:
  struct TPrompt {
    TPrompt_Icon icon;
    TPrompt_Buttons buttons;
    std::string text;
    std::optional<TAnswer> default_answer = std::nullopt;  // set when the question named one
  };
  TAnswer Ask(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text) override;
  TAnswer Ask_With_Default(TPrompt_Icon icon, TPrompt_Buttons buttons, const std::string& text,
                           TAnswer default_answer) override;

  std::deque<TAnswer> Answers;
  std::vector<TPrompt> Prompts;

  std::vector<std::string> Texts() const;
};

// Installs a fresh scripted prompter for the lifetime of the object and gives access to it.
class TScripted_Prompter_Scope {
 public:
  TScripted_Prompter_Scope();
  ~TScripted_Prompter_Scope();
  TScripted_Prompter_Scope(const TScripted_Prompter_Scope&) = delete;
  TScripted_Prompter_Scope& operator=(const TScripted_Prompter_Scope&) = delete;
  TScripted_Prompter& operator*() const { return *prompter_; }
  TScripted_Prompter* operator->() const { return prompter_; }

 private:
  TScripted_Prompter* prompter_;
  std::unique_ptr<TPrompter> previous_;
};

}  // namespace cfq
