// The baselines of B5: a bare Qt window of the given size, in an executable that links only
// QtWidgets, started and timed by bench_startup as it starts the program. Empty, or with the
// login's kind of content: two Chinese labels and two line edits where the login has them, in
// the font given (its family, point size and the faces that family stands for, as the program
// sets them).
//
//   bare-window W H                              an empty window
//   bare-window W H FAMILY SIZE [SUBSTITUTE...]  labels and line edits in that font

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

int main(int argc, char *argv[])
{
    const int width = argc > 2 ? QByteArray(argv[1]).toInt() : 500;
    const int height = argc > 2 ? QByteArray(argv[2]).toInt() : 310;
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QWidget window;
    window.setFixedSize(width, height);
    if (argc > 4) {
        const QString family = QString::fromLocal8Bit(argv[3]);
        QStringList substitutes;
        for (int i = 5; i < argc; ++i)
            substitutes << QString::fromLocal8Bit(argv[i]);
        if (!substitutes.isEmpty())
            QFont::insertSubstitutions(family, substitutes);
        window.setFont(QFont(family, QByteArray(argv[4]).toInt()));
        auto *code = new QLabel(QStringLiteral("用户编号"), &window);
        code->move(156, 193);
        auto *password = new QLabel(QStringLiteral("用户密码"), &window);
        password->move(156, 231);
        auto *codeEdit = new QLineEdit(&window);
        codeEdit->setGeometry(236, 190, 178, 28);
        auto *passwordEdit = new QLineEdit(&window);
        passwordEdit->setGeometry(236, 228, 178, 28);
        passwordEdit->setEchoMode(QLineEdit::Password);
        codeEdit->setFocus();
    }
    window.show();
    return app.exec();
}
