// The floor of bench_startup: the least a Qt Widgets program does to show a maximised window
// with a line of text. It runs until it is ended.

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Bare Qt Widgets window"));
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setMinimumSize(1000, 600);
    window.showMaximized();
    return app.exec();
}
