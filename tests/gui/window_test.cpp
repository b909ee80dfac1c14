#include "gui/window.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "gui_test_support.h"

namespace {

// A window that records its construction hooks and its Open event. Its class
// is registered twice, under two names: one lists every hook and Open, the
// other lists nothing.
class HookWnd : public gui::Window {
 public:
  explicit HookWnd(const QString& className) : gui::Window(className) {}

  static QStringList calls;

 protected:
  void Layout() override { calls.append(QStringLiteral("Layout")); }
  void CreateControls() override { calls.append(QStringLiteral("CreateControls")); }
  void AddMenuHandlers() override { calls.append(QStringLiteral("AddMenuHandlers")); }
  void Event_Open() override { calls.append(QStringLiteral("Open")); }
};

QStringList HookWnd::calls;

struct HookRow {
  const char* className;
  QList<gui::Event> events;
  QStringList expectedCalls;
};

TEST(WindowConstruction, hooks_run_in_order_whether_or_not_the_class_lists_them) {
  const QStringList hooks{QStringLiteral("Layout"), QStringLiteral("CreateControls"),
                          QStringLiteral("AddMenuHandlers")};
  const QList<gui::Event> hookEvents{gui::Event::Layout, gui::Event::CreateControls, gui::Event::AddMenuHandlers};
  const HookRow rows[] = {
      {"ListsAll", hookEvents + QList<gui::Event>{gui::Event::Open}, hooks + QStringList{QStringLiteral("Open")}},
      {"ListsNothing", {}, hooks},
  };
  for (const HookRow& row : rows) {
    SCOPED_TRACE(row.className);
    const QString name = QString::fromLatin1(row.className);
    gui::Window::registerClass({name, [name] { return new HookWnd(name); }, row.events});
    HookWnd::calls.clear();
    gui::Window* window = gui::Window::implicitInstance(name);
    EXPECT_EQ(HookWnd::calls, row.expectedCalls);
    // What the class answers still follows its list.
    for (const gui::Event hook : hookEvents) {
      EXPECT_EQ(window->IsEventImplemented(gui::eventName(hook)), row.events.contains(hook))
          << gui::eventName(hook).toStdString();
    }
    delete window;
  }
}

}  // namespace
