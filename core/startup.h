#pragma once

#include <QString>

class QCoreApplication;

// The program's run from the instance check to the end of the message loop.
//
// In this order: only one copy per logon (a second one says so and ends without touching a
// database; so does a copy that cannot make the lock file, saying where and why); the data
// module opens the database and loads the global state (an error is shown in the standard
// error box and the run goes on to the login); the login dialog; the main window only after
// a successful login; the message loop until the main window
// closes or the program is told to end. Returns the exit code.
//
// appDir: the program folder; empty for the folder of the running program.
// guardFolder: where the single-instance lock lies; empty for the user's runtime folder. A lock
// file there that is not the user's own sends the lock to a folder of the user's own in the
// temporary folder (SingleInstanceGuard).
// The application object must exist.
int RunProgram(const QString &appDir = QString(), const QString &guardFolder = QString());

// The file name of the program as it is built (scripts/run installs it under this name).
inline constexpr char kProgramFileName[] = "tolm";

// The text and caption of the box a second copy shows.
QString AlreadyRunningText();

// Installs Qt's own Chinese texts (standard buttons, file dialog) when the translation is
// on this machine; true when it was installed. Once per application object.
bool InstallChineseTranslation(QCoreApplication &app);

// Chinese font names that this machine lacks ("宋体", "微软雅黑", …) keep their Latin face
// and draw Chinese characters in the simplified-Chinese CJK face. Left to the system, such
// names take the first CJK face fontconfig lists, often the Japanese one, whose shapes of
// many characters differ. Before any font is resolved, and once per process.
void PreferSimplifiedChineseGlyphs();

// Tells the program to end: the running message loop and every dialog's loop inside it
// return, and the main window is not shown again. Before the message loop runs, only the
// request is noted (the start-up sees it when the login returns).
void TerminateApplication();
bool ApplicationTerminated();
// A new run starts with no request to end (RunProgram clears it).
void ClearTermination();
