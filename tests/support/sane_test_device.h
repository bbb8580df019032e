#pragma once

#include <QString>

// Points SANE at a configuration folder of the test's own that enables only SANE's virtual
// devices: first its `test` devices, as installed (their feeder holds ten sheets; 80 × 100 mm
// at 50 dpi), then its `pnm` devices, which scan the file named by their "filename" setting,
// then "tolmstall:scanner", a stand-in for a scanner that stops answering in the middle of a
// page (see tests/sane_backend/stall_backend.c), "tolmnoisy:scanner", a stand-in for a driver
// that writes to standard output (noisy_backend.c), and last, among network devices only,
// "tolmremote:scanner.example", a stand-in for a scanner reached through saned (it scans
// nothing). The scanner dialog's device operations run in the scan helper just built. Call
// before SANE starts in the process. False when the folder cannot be written.
bool UseSaneTestDevice(const QString &configFolder);
