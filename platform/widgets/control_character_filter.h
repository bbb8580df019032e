#pragma once

class QLineEdit;

// Keeps the control characters that no stored text holds (db::isDroppedControl) out of a line
// box: whatever enters it, typed, pasted, dropped or from an input method, comes in without
// them. A validator of the box's own set later replaces this one; it must refuse them itself.
void KeepControlCharactersOut(QLineEdit *box);
