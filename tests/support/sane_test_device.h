#pragma once

#include <QString>

// Points SANE at a configuration folder of the test's own that enables only SANE's `test`
// device, as installed (its feeder holds ten sheets; 80 × 100 mm at 50 dpi). Call before SANE
// starts in the process. False when the folder cannot be written.
bool UseSaneTestDevice(const QString &configFolder);
