#include "import_steps.h"

#include "import/input1.h"
#include "import/input2.h"
#include "window_driver.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

bool RunImportCommand(QAction *command, const QString &path, const std::function<void()> &afterRun)
{
    WindowDriver step2(WindowDriver::activeWindowOf<Tfrm_input2>(), [&](QWidget *widget) {
        auto *w = static_cast<Tfrm_input2 *>(widget);
        QTest::mouseClick(w->btnInput, Qt::LeftButton);
        if (afterRun)
            afterRun();
        w->btnClose->click();
    });
    WindowDriver step1(WindowDriver::activeWindowOf<Tfrm_input1>(), [&](QWidget *widget) {
        auto *w = static_cast<Tfrm_input1 *>(widget);
        w->edtInput->setText(path);
        w->Button2->click();
    });
    command->trigger();
    return step1.acted() && step2.acted();
}
