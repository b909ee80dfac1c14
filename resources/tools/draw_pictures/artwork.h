#pragma once

#include <QImage>
#include <QString>

// The artwork of the application, drawn with QPainter so that every size is
// rendered from the same geometry instead of being scaled from one bitmap.
// `scale` is the number of device pixels per logical pixel (1 or 2).

// The emblem on its own, square, for the application icon at `size` pixels.
QImage drawIcon(int size);

// "Checks.png": the emblem for the 34 x 33 corner of the main window.
QImage drawChecks(int scale);

// "quenmar.png": the 375 x 37 banner along the top of the main window.
QImage drawBanner(int scale);

// "quenmar2.png": the 290 x 34 banner of the splash window.
QImage drawSplashBanner(int scale);

// The emblem as an SVG document, from the same geometry as drawIcon().
QString iconSvg();
