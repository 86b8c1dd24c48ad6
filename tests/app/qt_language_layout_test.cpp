// Every window laid out in every shipped language: no caption, label, button, check box, tab
// or grid header may show less than its whole text in the font it is drawn with, and no
// button may cover another.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <set>

#include "app/qt_main_window.h"
#include "lang/message_table.h"
#include "support/test_support.h"
#include "ui/qt_form.h"
#include "ui/qt_globals.h"
#include "ui/qt_grid.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

// Joins the object names of the widget and its named ancestors, outermost first, with "/"; unnamed
// widgets are left out, giving for example "FBoot/P_Options/CB_Update_Options".
std::string Where(const QWidget* w) {
  std::string path;
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) path = p->objectName().toStdString() + (path.empty() ? "" : "/" + path);
  return path;
}

// Text width in the widget's own font; mnemonic ampersands are not drawn.
int Text_Width(const QWidget* w, QString text) {
  // A lone ampersand is removed while "&&" keeps one: the look-ahead skips the first of a pair and
  // matches the second. "Save && &Exit" becomes "Save & Exit".
  text.remove(QRegularExpression("&(?!&)"));
  return w->fontMetrics().horizontalAdvance(text);
}

// Descriptions of every cut text (and covered button) under `root` that is shown now.
void Collect_Cut(QWidget* root, std::set<std::string>& cut) {
  // The root counts as shown; any other widget must be visible relative to it, so hidden panels
  // and pages of tabs that are not current are skipped.
  auto shown = [root](const QWidget* w) { return w == root || w->isVisibleTo(root); };
  for (QLabel* l : root->findChildren<QLabel*>()) {
    // Empty texts, word-wrapped labels and labels of zero width are skipped.
    if (!shown(l) || l->text().isEmpty() || l->wordWrap() || l->width() <= 0) continue;
    if (l->objectName() == "Fixed_Col_Header") continue;  // a grid's corner, fitted like a header
    // The space for text is the contents rectangle less both margins and any positive indent.
    const int available = l->contentsRect().width() - 2 * l->margin() - std::max(l->indent(), 0);
    // Rich text is measured by its size hint, because the plain text width would include the
    // markup.
    const int needed = l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text()) ? l->sizeHint().width()
                                                                                        : Text_Width(l, l->text());
    if (needed > available)
      cut.insert("label " + Where(l) + " \"" + l->text().toStdString() + "\" needs " + std::to_string(needed) +
                 " px, shows " + std::to_string(available));
  }
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (!shown(b) || b->text().isEmpty()) continue;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    int needed = Text_Width(b, b->text());
    // Check boxes and radio buttons are measured against their own contents rectangle, which
    // excludes the indicator; buttons of any other kind that are not push buttons are not checked.
    if (qobject_cast<QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<QPushButton*>(b)) continue;
    // An icon takes its width plus 4 px of the space.
    if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
    const int available = b->style()->subElementRect(contents, &opt, b).width();
    if (needed > available)
      cut.insert("button " + Where(b) + " \"" + b->text().toStdString() + "\" needs " + std::to_string(needed) +
                 " px, shows " + std::to_string(available));
  }
  // A control widened for its text must not cover the button beside it.
  const QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
  // The pointer comparison checks each pair once; only buttons with the same parent are compared,
  // since their geometries are in the same coordinates.
  for (QAbstractButton* a : buttons)
    for (QAbstractButton* b : buttons)
      if (a < b && shown(a) && shown(b) && a->parentWidget() == b->parentWidget() &&
          a->geometry().intersects(b->geometry()))
        cut.insert("overlap " + Where(a) + " and " + Where(b));
  for (QTabBar* bar : root->findChildren<QTabBar*>()) {
    if (!shown(bar)) continue;
    // Each tab must hold its text plus the style's horizontal tab padding and must end inside the
    // bar.
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      const int needed = Text_Width(bar, bar->tabText(i)) + space;
      if (needed > bar->tabRect(i).width() || bar->tabRect(i).right() > bar->width())
        cut.insert("tab " + Where(bar) + " \"" + bar->tabText(i).toStdString() + "\"");
    }
  }
  for (TEdit_Grid* g : root->findChildren<TEdit_Grid*>()) {
    if (!shown(g) || !g->horizontalHeader()->isVisible()) continue;
    QHeaderView* h = g->horizontalHeader();
    for (int s = 0; s < h->count(); ++s) {
      if (h->isSectionHidden(s)) continue;
      const QString text = g->Model().headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
      // A visible header section narrower than its size hint counts as cut.
      if (!text.isEmpty() && h->sectionSize(s) < h->sectionSizeHint(s))
        cut.insert("header " + Where(g) + " \"" + text.toStdString() + "\"");
    }
  }
}

// Walks every page of every tab widget, so controls on pages not shown first are seen too.
void Check_Window(QWidget* w, std::set<std::string>& cut) {
  // Showing the window and processing events lets layouts settle before anything is measured.
  w->show();
  QApplication::processEvents();
  Collect_Cut(w, cut);
  for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
    const int current = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i)) continue;
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      Collect_Cut(w, cut);
    }
    tabs->setCurrentIndex(current);
  }
  // The previous tab is restored and the window hidden, so each window is measured as it first
  // appears.
  w->hide();
}

// The shipped language files are copied into a temporary workspace, so the main window reads
// exactly those.
TEST(Language_Layout, EveryWindowShowsItsWholeTextsInEveryShippedLanguage) {
  test::TTemp_Dir dir;
  const fs::path shipped = fs::path(CFQ_SOURCE_DIR) / "data" / "LANGUAGE";
  fs::create_directories(dir / "LANGUAGE");
  for (const auto& entry : fs::directory_iterator(shipped))
    fs::copy_file(entry.path(), dir / "LANGUAGE" / entry.path().filename());
  TScripted_Prompter_Scope prompts;
  auto main = std::make_unique<TFTesseleFirmWare>(dir.path());

  // Each language is loaded and applied to the main window, then the main window and every dialog
  // that is its direct child are checked; every cut found for a language is reported as its own
  // failure.
  for (const std::string language : {"English", "Italiano", "Deutsch"}) {
    SCOPED_TRACE(language);
    App().Settings.Current_Language = language;
    Load_Language(App().Workspace.Language_Path, App().Settings.Current_Language);
    // Makes sure the setting still names this language after loading, before anything is measured
    // in it.
    ASSERT_EQ(App().Settings.Current_Language, language);
    main->Change_Language();
    std::set<std::string> cut;
    Check_Window(main.get(), cut);
    for (QDialog* d : main->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) Check_Window(d, cut);
    for (const std::string& c : cut) ADD_FAILURE() << language << ": " << c;
  }
  Build_Message_Table();
}

}  // namespace
}  // namespace cfq
