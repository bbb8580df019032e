#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QTextBrowser;

// The help command: the guide at `path` (HelpPath) is opened with the desktop's program for
// it; when the desktop has none, or it does not start, the guide shows in the program's own
// viewer, a window of `owner`, so that F1 always shows it. A guide that is not there, or
// cannot be read, is reported with its path.
void ShowHelpDocument(const QString &path, QWidget *owner);

// How the desktop is asked to open the guide: true when its program took it. Replaceable so
// that tests answer in the desktop's place; an empty function restores the desktop's own.
// Returns the one set before.
using HelpDocumentOpener = std::function<bool(const QString &path)>;
HelpDocumentOpener SetHelpDocumentOpener(HelpDocumentOpener opener);

// The built-in viewer: the guide's HTML in a text browser, captioned with the guide's title.
// One per owner window: a second F1 brings it to the front.
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    HelpViewer(const QString &path, QWidget *owner);

    QTextBrowser *txtHelp;
};
