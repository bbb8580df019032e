#pragma once

#include <QApplication>
#include <exception>

// The application object. An exception that escapes an event handler ends only the command
// that raised it: a SilentAbort is swallowed without a word, any other error is shown in the
// standard error box, and the program goes on.
class ArchiveApplication : public QApplication {
    Q_OBJECT
public:
    ArchiveApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// The standard handling of an error that ended a command: nothing for a SilentAbort, the
// error's message in the error box for anything else. Also used outside the event loop
// (start-up steps).
void ReportEscapedException(std::exception_ptr error);
