#pragma once

#include "gui/picture.h"

// The application's three pictures, each loaded from the resources on first
// use and kept for the life of the process. A load that finds no picture is
// not kept, so the next call tries again; a load error passes on unchanged.
namespace pictures {

gui::PicturePtr Checks();    // "Checks.png": the emblem in the main window's corner
gui::PicturePtr quenmar();   // "quenmar.png": the main window's banner
gui::PicturePtr quenmar2();  // "quenmar2.png": the splash window's banner

// Forgets the kept pictures, so tests can start from an empty cache.
void clearCache();

}  // namespace pictures
