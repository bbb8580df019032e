// The baseline of B5: a bare Qt window of the given size, in an executable that links only
// QtWidgets, started and timed by bench_startup as it starts the program.
//
//   bare-window W H

#include "first_paint.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const int width = argc > 2 ? QByteArray(argv[1]).toInt() : 500;
    const int height = argc > 2 ? QByteArray(argv[2]).toInt() : 310;
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    FirstPaint probe{QString()};
    app.installEventFilter(&probe);
    QWidget window;
    window.setFixedSize(width, height);
    window.show();
    return app.exec();
}
