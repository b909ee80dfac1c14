// The smallest Qt Widgets program with a window like the splash: one
// QApplication, one 330x165 window with a label. The start-up benchmark
// measures Quenmar against it.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setFixedSize(330, 165);
  QLabel label(QStringLiteral("Minimal Qt window"), &window);
  label.setGeometry(20, 92, 290, 18);
  label.setAlignment(Qt::AlignCenter);
  window.show();
  return QApplication::exec();
}
