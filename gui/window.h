#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <type_traits>

#include "gui/call_wrapper.h"
#include "gui/menu_item.h"
#include "gui/timer.h"

namespace gui {

class MenuBar;

// The settings a window applies while it is laid out.
struct WindowSettings {
  enum class Frame { Document, Dialog };

  QSize contentSize;
  QString title;
  Frame frame = Frame::Document;
  bool closeButton = true;
  bool minimizeButton = true;
  bool maximizeButton = false;
  QColor background;
};

// The window events and construction hooks a window class can say it
// implements. Listing them by value rather than by name makes a misspelt
// event a build error.
enum class Event {
  Open,
  Activate,
  Close,
  MouseDown,
  MouseUp,
  KeyDown,
  EnableMenuItems,
  Layout,
  CreateControls,
  AddMenuHandlers,
};

// The name an event goes by ("Open"), as IsEventImplemented is asked it.
QString eventName(Event event);

// A control's name together with its kind. A window registers and fetches
// each control through one such constant, so registration and accessor
// cannot disagree, and a misspelt constant or a wrong kind is a build error.
template <class C>
struct ControlName {
  const char* text;
};

// The window flags for `settings` on the Qt platform `platformName`.
Qt::WindowFlags windowFlagsFor(const WindowSettings& settings, const QString& platformName);

// Base of the application's windows. A window class has one implicit
// instance, fetched by class name: the open one, shown or hidden, or a new one
// built through the construction hooks, which always run. Controls are
// registered by name. Window events reach the handlers below only when the
// class says it implements them (IsEventImplemented); otherwise Qt's default
// behaviour applies. Every handler runs through the error-catching call
// wrapper.
class Window : public QMainWindow {
 public:
  using Factory = std::function<Window*()>;
  struct Class {
    QString name;
    Factory create;
    QList<Event> events;  // the events and hooks the class says it implements
  };

  // Class descriptors. Registering the same name again changes nothing.
  static void registerClass(const Class& windowClass);
  static bool classImplements(const QString& className, Event event);
  // The same for an event given by name; false for a name no event has.
  static bool classImplements(const QString& className, const QString& eventName);

  // The open instance of a class, or nullptr. Closing ends an instance;
  // hiding does not.
  static Window* openInstance(const QString& className);
  // The open instance, or a new one fully constructed (hooks, Open, shown).
  // Throws RuntimeError for a class that was never registered; an error in a
  // construction hook passes on to the caller and leaves no open instance.
  static Window* implicitInstance(const QString& className);
  template <class W>
  static W* implicitInstance() {
    registerClass(W::windowClass());
    return static_cast<W*>(implicitInstance(W::windowClass().name));
  }

  ~Window() override;

  virtual bool IsEventImplemented(const QString& eventName) const;
  bool implements(Event event) const { return classImplements(m_className, event); }

  void Show();
  void Hide();

  // The content area: controls are placed on it, positions measured from it.
  QWidget* Content() const { return m_content; }

  gui::MenuBar* MenuBar() const;
  void SetMenuBar(gui::MenuBar* bar);

  // Raised before a menu opens and when the window becomes active, so that
  // shortcuts see up-to-date enabled states.
  void enableMenuItems();
  // Runs the handler bound to a menu item's name; answers whether it handled
  // the command.
  bool handleMenuCommand(const QString& itemName);

 protected:
  explicit Window(QString className);

  void applySettings(const WindowSettings& settings);
  template <class Item>
  void AddMenuHandler(MenuItemName<Item> item, std::function<bool()> handler) {
    m_menuHandlers.insert(QString::fromLatin1(item.text), std::move(handler));
  }

  // Registers a control under its name. A non-visual control (a timer) is
  // attached to the window through its weak link back.
  template <class C>
  C* registerControl(ControlName<C> name, C* control) {
    control->setObjectName(QString::fromLatin1(name.text));
    m_controls.insert(QString::fromLatin1(name.text), control);
    if constexpr (std::is_base_of_v<PaneChild, C>) {
      control->SetWindow(this);
    }
    return control;
  }
  template <class C>
  C* control(ControlName<C> name) const {
    auto* found = dynamic_cast<C*>(m_controls.value(QString::fromLatin1(name.text)));
    if (!found) {
      throw RuntimeError("window " + m_className.toStdString() + " has no control " + name.text);
    }
    return found;
  }

  // Construction hooks: Layout, CreateControls, AddMenuHandlers, in this
  // order; then Open when the class lists it.
  virtual void Layout() {}
  virtual void CreateControls() {}
  virtual void AddMenuHandlers() {}

  // Window events. Positions are in the content area's coordinates.
  virtual void Event_Open() {}
  virtual void Event_Activate() {}
  virtual void Event_Close() {}
  virtual bool Event_MouseDown(qint64 x, qint64 y);
  virtual void Event_MouseUp(qint64 x, qint64 y);
  virtual bool Event_KeyDown(const QString& key);
  virtual void Event_EnableMenuItems() {}

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void construct();
  void markClosed();

  QString m_className;
  QWidget* m_content;
  bool m_closeButton = true;
  QHash<QString, QObject*> m_controls;
  QHash<QString, std::function<bool()>> m_menuHandlers;
};

}  // namespace gui
