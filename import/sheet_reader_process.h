#pragma once

#include "spreadsheet/sheet_table.h"

#include <QString>
#include <functional>

class QWidget;

// Runs the reader program (tolm-sheetreader) on a spreadsheet file and takes the table it
// hands over. The program is waited for with the event loop running, so that the windows
// keep painting, and the table it wrote is then mapped and checked on a thread of its own,
// still under the same wait; when all this takes longer than a moment a progress dialog
// shows, whose "取消" ends it. Meanwhile the user's input reaches only that dialog.
class SheetReaderProcess {
public:
    enum class Outcome { Read, Failed, Cancelled };

    SheetReaderProcess(const QString &program, int timeoutMs, int cpuSeconds);

    // Reads the first worksheet of the file within the limits; the table is in table().
    Outcome read(const QString &path, const spreadsheet::SheetLimits &limits, QWidget *parent);
    spreadsheet::SheetTable &table() { return m_table; }
    // Why a read failed, for the user (the file and what about it), when that is known.
    QString reason() const { return m_reason; }
    // Whether the read failed for a reason that is not known to be the file's: the reader
    // program could not be run, is of another version than this program, ended without a
    // table or a reason, crashed, or had less memory than it gives itself; or the read took
    // longer than it may. reason() then says what happened.
    bool fileNotToBlame() const { return m_fileNotToBlame; }

    // The delay before the progress dialog shows.
    static constexpr int kProgressDelayMs = 500;

    // For tests: called on the thread that takes the table in, before it does.
    static void SetTakeInHook(std::function<void()> hook);

private:
    class Wait;
    Outcome waitForReader(class QProcess &reader, Wait &wait);
    Outcome takeIn(int fd, const spreadsheet::SheetLimits &limits, Wait &wait);

    QString m_program;
    int m_timeoutMs;
    int m_cpuSeconds;
    spreadsheet::SheetTable m_table;
    QString m_reason;
    bool m_readerEnded = false; // this program ended the reader (cancelled, out of time)
    bool m_fileNotToBlame = false;
};
