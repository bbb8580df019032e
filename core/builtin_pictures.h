#pragma once

#include <QImage>
#include <QString>

#include "shell/picture_file.h" // LoadPictureFile, for the windows that show pictures

#include <future>

// The pictures that come with the program, painted at run time: the login and about
// pictures (500 × 310, with the system title) and the main window's background.
namespace BuiltinPictures {

constexpr int kDialogWidth = 500;
constexpr int kDialogHeight = 310;

QImage login(const QString &title);
// login(title), painted when the result is asked for, on the thread that asks for it: the GUI
// thread, whose fonts LoadLoginFonts has loaded. Another thread would load the fonts again for
// itself (each thread keeps its own), one thread at a time.
std::future<QImage> PaintLogin(const QString &title);
// Starts painting the login picture's background (all but its texts) on another thread, so
// that it is ready when the login window is made; the next login() takes it.
void PrepareLogin();
// Loads the font list and the login window's fonts (the window font with its fallback for
// Chinese text, the picture's title fonts) on the calling thread, for the login window's
// first layout and paint on it: the GUI thread, while the database opens.
void LoadLoginFonts(const QString &windowFamily, int windowPointSize);
QImage about(const QString &title);
QImage background();

} // namespace BuiltinPictures
