/*
 * Keeps one lazily loaded picture per name in a function-local static cache. Each accessor hands
 * its own slot to cached(), which loads the file only while that slot is still empty.
 */
#include "look/named_pictures.h"

namespace pictures {
namespace {

struct Cache {
  gui::PicturePtr Checks;
  gui::PicturePtr quenmar;
  gui::PicturePtr quenmar2;
};

Cache& cache() {
  static Cache entries;
  return entries;
}

gui::PicturePtr cached(gui::PicturePtr& entry, const char* fileName) {
  if (!entry) {
    entry = gui::loadResourcePicture(QString::fromLatin1(fileName));
  }
  return entry;
}

}  // namespace

gui::PicturePtr Checks() { return cached(cache().Checks, "Checks.png"); }
gui::PicturePtr quenmar() { return cached(cache().quenmar, "quenmar.png"); }
gui::PicturePtr quenmar2() { return cached(cache().quenmar2, "quenmar2.png"); }

// Assigning a fresh Cache drops all three kept pointers at once.
void clearCache() { cache() = Cache{}; }

}  // namespace pictures
