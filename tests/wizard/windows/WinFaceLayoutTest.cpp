// The native window's layout table against the Qt window's form: both faces show the same
// controls, with the same captions, in the same places.

#include "wizard/windows/WinFaceLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Win32Gui::TRect;
using WinFaceLayout::TControl;
using WinFaceLayout::TPage;

namespace {

// A widget of the form as far as the layout goes.
struct TFormWidget {
  std::string Class;
  std::string Caption;  // its text or title
  std::vector<std::string> Columns;  // a table's column captions
  TRect Rect;
  std::string GroupBox;  // the group box it lies in, if any
  int Page = -1;         // the page of pcMain it lies on
};

// Reads the widgets of the form line by line: the form keeps each widget's properties
// before its children, so a property belongs to the innermost open widget.
std::map<std::string, TFormWidget> ReadForm(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::regex open(R"re(<widget class="(\w+)" name="(\w+)")re");
  const std::regex number(R"(<(x|y|width|height)>(-?\d+)<)");
  const std::regex caption(R"re(<property name="(text|title)">)re");
  const std::regex string(R"(<string>(.*)</string>)");
  const std::vector<std::string> pages{"tsSelectDrive", "tsInProgress", "tsShowPhotos",
                                       "tsSavePhotos"};
  std::map<std::string, TFormWidget> widgets;
  std::vector<std::string> open_widgets;
  bool inGeometry = false, inCaption = false, inColumn = false;
  std::string line;
  std::smatch match;
  while (std::getline(text, line)) {
    if (std::regex_search(line, match, open)) {
      TFormWidget widget;
      widget.Class = match[1];
      for (const std::string& outer : open_widgets) {
        if (widgets[outer].Class == "QGroupBox") widget.GroupBox = outer;
        for (size_t page = 0; page < pages.size(); ++page)
          if (outer == pages[page]) widget.Page = static_cast<int>(page);
      }
      widgets[match[2]] = widget;
      open_widgets.push_back(match[2]);
      continue;
    }
    if (line.find("</widget>") != std::string::npos) {
      open_widgets.pop_back();
      continue;
    }
    if (open_widgets.empty()) continue;
    TFormWidget& current = widgets[open_widgets.back()];
    if (line.find(R"(<property name="geometry">)") != std::string::npos) inGeometry = true;
    if (inGeometry && std::regex_search(line, match, number)) {
      const int value = std::stoi(match[2]);
      if (match[1] == "x") current.Rect.X = value;
      if (match[1] == "y") current.Rect.Y = value;
      if (match[1] == "width") current.Rect.Width = value;
      if (match[1] == "height") {
        current.Rect.Height = value;
        inGeometry = false;
      }
    }
    if (line.find("<column>") != std::string::npos) inColumn = true;
    if (line.find("</column>") != std::string::npos) inColumn = false;
    if (std::regex_search(line, match, caption)) inCaption = true;
    if (inCaption && std::regex_search(line, match, string)) {
      if (inColumn)
        current.Columns.push_back(match[1]);
      else
        current.Caption = match[1];
      inCaption = false;
    }
  }
  return widgets;
}

const std::map<std::string, TFormWidget>& Form() {
  static const auto form = ReadForm(DIRURUZUZ_FORM);
  return form;
}

// The window classes that stand for the form's widget classes.
std::string NativeClassOf(const std::string& formClass) {
  static const std::map<std::string, std::string> classes{
      {"QGroupBox", "Button"},         {"QPushButton", "Button"},
      {"QCheckBox", "Button"},         {"QLabel", "Static"},
      {"QLineEdit", "Edit"},           {"QComboBox", "ComboBoxEx32"},
      {"QProgressBar", "msctls_progress32"}, {"QTableWidget", "SysListView32"},
      {"QSlider", "msctls_trackbar32"}};
  const auto found = classes.find(formClass);
  return found == classes.end() ? "" : found->second;
}

}  // namespace

TEST(WinFaceLayoutTest, EveryControlMatchesTheQtForm) {
  ASSERT_FALSE(Form().empty()) << "cannot read " << DIRURUZUZ_FORM;
  for (const TControl& control : WinFaceLayout::Controls()) {
    SCOPED_TRACE(control.Name);
    const auto found = Form().find(control.Name);
    ASSERT_NE(found, Form().end());
    const TFormWidget& widget = found->second;
    EXPECT_EQ(control.ClassName, NativeClassOf(widget.Class));
    EXPECT_EQ(control.Rect, widget.Rect);
    EXPECT_EQ(control.Parent ? control.Parent : "", widget.GroupBox);
    EXPECT_EQ(static_cast<int>(control.Page), widget.Page);
    // Buttons, labels and group boxes show their captions; the drive box its initial
    // text, which the form sets at start-up instead.
    if (control.ClassName == std::string("Button") || !widget.Caption.empty()) {
      EXPECT_EQ(control.Caption, widget.Caption);
    }
    std::vector<std::string> columns;
    for (const auto& column : control.Columns) columns.push_back(column.Caption);
    EXPECT_EQ(columns, widget.Columns);
  }
}

TEST(WinFaceLayoutTest, EveryWidgetOfTheQtPagesHasItsControl) {
  for (const auto& [name, widget] : Form()) {
    if (widget.Page < 0 || name.rfind("ts", 0) == 0) continue;  // not on a page, or a page
    EXPECT_NE(WinFaceLayout::Find(name), nullptr) << name;
  }
}

TEST(WinFaceLayoutTest, ControlIdsAreUniqueAndEveryControlLiesInItsPageAndGroup) {
  std::set<int> ids{WinFaceLayout::kIdOpenDiskImage, WinFaceLayout::kIdExit, WinFaceLayout::kIdHelp,
                    WinFaceLayout::kIdAbout};
  const TRect page = WinFaceLayout::kPageArea;
  for (const TControl& control : WinFaceLayout::Controls()) {
    SCOPED_TRACE(control.Name);
    EXPECT_TRUE(ids.insert(control.Id).second);
    EXPECT_EQ(WinFaceLayout::FindById(control.Id), &control);
    const TRect rect = WinFaceLayout::ClientRect(control);
    EXPECT_GE(rect.X, page.X);
    EXPECT_GE(rect.Y, page.Y);
    EXPECT_LE(rect.X + rect.Width, page.X + page.Width);
    EXPECT_LE(rect.Y + rect.Height, page.Y + page.Height);
    if (control.Parent != nullptr) {
      const TRect group = WinFaceLayout::ClientRect(*WinFaceLayout::Find(control.Parent));
      EXPECT_LE(rect.X + rect.Width, group.X + group.Width);
      EXPECT_LE(rect.Y + rect.Height, group.Y + group.Height);
    }
  }
}

TEST(WinFaceLayoutTest, ClientRectAddsTheGroupBoxAndThePageControl) {
  // The Start Scan button: (398, 440) in its group box at (8, 8), on pages at (16, 8).
  EXPECT_EQ(WinFaceLayout::ClientRect(*WinFaceLayout::Find("btnScan")), (TRect{422, 456, 75, 25}));
  // Restart lies on its page, in no group box.
  EXPECT_EQ(WinFaceLayout::ClientRect(*WinFaceLayout::Find("btnRestart")), (TRect{356, 454, 75, 25}));
}

TEST(WinFaceLayoutTest, MenuAndShortcutsRunTheSameCommands) {
  const auto menus = WinFaceLayout::Menus();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].Caption, "File");
  EXPECT_EQ(menus[1].Caption, "Help");
  EXPECT_EQ(menus[0].Items.back().Caption, "Exit");
  EXPECT_EQ(menus[1].Items[0].Caption, "Diruruzuz Help\tF1");
  EXPECT_EQ(menus[1].Items[0].Id, WinFaceLayout::kIdHelp);
  bool f1 = false;
  for (const auto& accelerator : WinFaceLayout::Accelerators())
    if (accelerator.Key == Win32Gui::VkF1 && accelerator.Id == WinFaceLayout::kIdHelp) f1 = true;
  EXPECT_TRUE(f1);
}
