#include "gui/window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>

#include "gui/menu_bar.h"

namespace gui {
namespace {

QHash<QString, Window::Class>& classes() {
  static QHash<QString, Window::Class> registered;
  return registered;
}

QHash<QString, QPointer<Window>>& openInstances() {
  static QHash<QString, QPointer<Window>> open;
  return open;
}

constexpr Event allEvents[] = {Event::Open,           Event::Activate,       Event::Close,           Event::MouseDown,
                               Event::MouseUp,        Event::KeyDown,        Event::EnableMenuItems, Event::Layout,
                               Event::CreateControls, Event::AddMenuHandlers};

}  // namespace

QString eventName(Event event) {
  switch (event) {
    case Event::Open:
      return QStringLiteral("Open");
    case Event::Activate:
      return QStringLiteral("Activate");
    case Event::Close:
      return QStringLiteral("Close");
    case Event::MouseDown:
      return QStringLiteral("MouseDown");
    case Event::MouseUp:
      return QStringLiteral("MouseUp");
    case Event::KeyDown:
      return QStringLiteral("KeyDown");
    case Event::EnableMenuItems:
      return QStringLiteral("EnableMenuItems");
    case Event::Layout:
      return QStringLiteral("Layout");
    case Event::CreateControls:
      return QStringLiteral("CreateControls");
    case Event::AddMenuHandlers:
      return QStringLiteral("AddMenuHandlers");
  }
  return QString();
}

void Window::registerClass(const Class& windowClass) {
  if (!classes().contains(windowClass.name)) {
    classes().insert(windowClass.name, windowClass);
  }
}

bool Window::classImplements(const QString& className, Event event) {
  const auto found = classes().constFind(className);
  return found != classes().constEnd() && found->events.contains(event);
}

bool Window::classImplements(const QString& className, const QString& name) {
  for (const Event event : allEvents) {
    if (eventName(event) == name) {
      return classImplements(className, event);
    }
  }
  return false;
}

Window* Window::openInstance(const QString& className) { return openInstances().value(className); }

Window* Window::implicitInstance(const QString& className) {
  if (Window* open = openInstance(className)) {
    return open;
  }
  const auto found = classes().constFind(className);
  if (found == classes().constEnd()) {
    throw RuntimeError("unknown window class " + className.toStdString());
  }
  Window* window = found->create();
  window->construct();
  return window;
}

Window::Window(QString className) : m_className(std::move(className)), m_content(new QWidget(this)) {
  setCentralWidget(m_content);
}

Window::~Window() { markClosed(); }

bool Window::IsEventImplemented(const QString& eventName) const { return classImplements(m_className, eventName); }

void Window::construct() {
  // Registered before the hooks run so that code reached from Open finds it.
  openInstances().insert(m_className, this);
  // The hooks run whatever the class lists: a name left out of the list must
  // not leave the window empty. The defaults do nothing.
  try {
    Layout();
    CreateControls();
    AddMenuHandlers();
  } catch (...) {
    markClosed();
    delete this;
    throw;
  }
  if (implements(Event::Open)) {
    callFunctionWithExceptionHandling([this] { Event_Open(); });
  }
  show();
}

void Window::markClosed() {
  auto& open = openInstances();
  if (const auto found = open.find(m_className); found != open.end() && (found->isNull() || *found == this)) {
    open.erase(found);
  }
}

void Window::Show() {
  show();
  raise();
  activateWindow();
}

void Window::Hide() { hide(); }

Qt::WindowFlags windowFlagsFor(const WindowSettings& settings, const QString& platformName) {
  const Qt::WindowFlags type = settings.frame == WindowSettings::Frame::Dialog ? Qt::Dialog : Qt::Window;
  // On Wayland Qt draws the title bar itself whenever the compositor leaves
  // it to the client, and shows every button there whatever the hints say;
  // a dialog that must not be closed goes without a title bar. (Any button
  // hint would bring the title bar back.) Elsewhere the system draws it and
  // honours the hints.
  const bool qtDrawsTitleBar = platformName.startsWith(QLatin1String("wayland"));
  if (settings.frame == WindowSettings::Frame::Dialog && !settings.closeButton && qtDrawsTitleBar) {
    return type | Qt::FramelessWindowHint;
  }
  Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (settings.closeButton) flags |= Qt::WindowCloseButtonHint;
  if (settings.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
  if (settings.maximizeButton) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

void Window::applySettings(const WindowSettings& settings) {
  setWindowTitle(settings.title);
  setWindowFlags(windowFlagsFor(settings, QGuiApplication::platformName()));
  m_closeButton = settings.closeButton;

  QPalette colours = palette();
  colours.setColor(QPalette::Window, settings.background);
  setPalette(colours);
  setAutoFillBackground(true);

  // The content keeps its size and the window follows it: no resizing.
  m_content->setFixedSize(settings.contentSize);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

gui::MenuBar* Window::MenuBar() const { return dynamic_cast<gui::MenuBar*>(menuWidget()); }

void Window::SetMenuBar(gui::MenuBar* bar) { setMenuBar(bar); }

void Window::enableMenuItems() {
  // Without a menu bar there are no items to bring up to date.
  if (MenuBar() && implements(Event::EnableMenuItems)) {
    callFunctionWithExceptionHandling([this] { Event_EnableMenuItems(); });
  }
}

bool Window::handleMenuCommand(const QString& itemName) {
  const auto found = m_menuHandlers.constFind(itemName);
  if (found == m_menuHandlers.constEnd()) {
    return false;
  }
  const auto handler = *found;
  return callGuarded(handler, false);
}

bool Window::Event_MouseDown(qint64, qint64) { return false; }
void Window::Event_MouseUp(qint64, qint64) {}
bool Window::Event_KeyDown(const QString&) { return false; }

bool Window::event(QEvent* event) {
  const bool result = QMainWindow::event(event);
  if (event->type() == QEvent::WindowActivate) {
    enableMenuItems();
    if (implements(Event::Activate)) {
      callFunctionWithExceptionHandling([this] { Event_Activate(); });
    }
  }
  return result;
}

void Window::closeEvent(QCloseEvent* event) {
  // A window without a close button is only ever hidden: a close request from
  // elsewhere (a keyboard shortcut of the window manager) hides it.
  if (!m_closeButton) {
    event->ignore();
    hide();
    return;
  }
  if (implements(Event::Close)) {
    callFunctionWithExceptionHandling([this] { Event_Close(); });
  }
  event->accept();
  markClosed();
}

void Window::mousePressEvent(QMouseEvent* event) {
  if (implements(Event::MouseDown)) {
    const QPoint at = m_content->mapFrom(this, event->position().toPoint());
    if (callGuarded([&] { return Event_MouseDown(at.x(), at.y()); }, false)) {
      event->accept();
      return;
    }
  }
  QMainWindow::mousePressEvent(event);
}

void Window::mouseReleaseEvent(QMouseEvent* event) {
  if (implements(Event::MouseUp)) {
    const QPoint at = m_content->mapFrom(this, event->position().toPoint());
    callFunctionWithExceptionHandling([&] { Event_MouseUp(at.x(), at.y()); });
  }
  QMainWindow::mouseReleaseEvent(event);
}

void Window::keyPressEvent(QKeyEvent* event) {
  if (implements(Event::KeyDown)) {
    if (callGuarded([&] { return Event_KeyDown(event->text()); }, false)) {
      event->accept();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}

}  // namespace gui
