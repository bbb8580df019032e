#include "archive_application.h"

#include "base_func.h"
#include "db/db_error.h"

ArchiveApplication::ArchiveApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ArchiveApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportEscapedException(std::current_exception());
    }
    return false;
}

void ReportEscapedException(std::exception_ptr error)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort &) {
        // The command has ended; nothing to say.
    } catch (const db::DbError &e) {
        // A statement that went through OpenQuery or ExecQuery has been shown already.
        ShowError(e.message());
    } catch (const DateError &e) {
        ShowError(e.message());
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("发生了未知错误"));
    }
}
