#pragma once

#include <QString>
#include <QStringList>

class QToolButton;
class QWidget;

// Input as the user gives it.

// Types text into a widget: ASCII as key presses ('\n' as Return), every other character as an
// input method composes and then commits it.
void TypeText(QWidget *widget, const QString &text);
// The same, each character into whichever widget has the focus then, as the keyboard sends it
// (a key that opens a grid cell's editor is followed by keys into that editor).
void TypeText(const QString &text);

// Clicks a toolbar button with the mouse. A menu that the click drops down is answered from
// the event loop: the visible entry with the given text is clicked, or, without a text (or
// with one no entry has), the menu is closed unused. Returns the texts of the menu's visible
// entries ("-" for a separator), empty when no menu dropped down.
QStringList ClickToolButton(QToolButton *button, const QString &entry = QString());

// Right-clicks a widget in its middle (a scroll area such as a grid: in its viewport) and
// answers the popup menu that opens as ClickToolButton answers a drop-down menu.
QStringList ChoosePopupEntry(QWidget *widget, const QString &entry);
