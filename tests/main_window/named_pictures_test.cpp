/*
 * Checks the cached picture accessors and how the windows behave when a picture is missing or
 * cannot be read. ScriptedLoader installs itself as the picture loader when constructed, counts
 * requests by file name, and answers each one by forwarding it to the loader it replaced, by
 * returning null, or by throwing. Its destructor restores the previous loader and clears the
 * cache, so neither scripted answers nor cached pictures outlive a test. It has to be created
 * before a picture is cached, because a cached picture never reaches the loader.
 */
#include "look/named_pictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "gui_test_support.h"
#include "main_window/main_wnd.h"
#include "splash/splash_wnd.h"

namespace {

// Counts the loads per file name and answers each from a table: the real
// picture, none, or an error.
class ScriptedLoader {
 public:
  enum class Answer { real, none, error };

  ScriptedLoader() {
    // setPictureLoader returns the loader it replaces; that loader answers the real requests and
    // is put back by the destructor.
    m_previous = gui::setPictureLoader([this](const QString& name) -> gui::PicturePtr {
      ++loads[name];
      // A name with no scripted answer gets the real picture.
      switch (answers.value(name, Answer::real)) {
        case Answer::none:
          return nullptr;
        case Answer::error:
          throw gui::RuntimeError("cannot read " + name.toStdString());
        case Answer::real:
          break;
      }
      return m_previous(name);
    });
  }
  ~ScriptedLoader() {
    gui::setPictureLoader(m_previous);
    pictures::clearCache();
  }

  QHash<QString, Answer> answers;
  // Requests per file name, including those answered with null or with an error.
  QHash<QString, int> loads;

 private:
  gui::PictureLoader m_previous;
};

TEST(NamedPictures, every_picture_ships_at_its_display_size_and_twice_that) {
  const struct {
    gui::PicturePtr (*accessor)();
    QSize size;
  } rows[] = {{pictures::Checks, {34, 33}}, {pictures::quenmar, {375, 37}}, {pictures::quenmar2, {290, 34}}};
  for (const auto& row : rows) {
    const gui::PicturePtr picture = row.accessor();
    ASSERT_NE(picture, nullptr);
    // At 2x the image has twice the pixels but keeps the 1x device-independent size, so it is
    // drawn in the same area.
    EXPECT_EQ(picture->Size(), row.size);
    ASSERT_TRUE(picture->HasDoubleSize());
    EXPECT_EQ(picture->ImageFor(2.0).size(), row.size * 2);
    EXPECT_EQ(picture->ImageFor(2.0).deviceIndependentSize().toSize(), row.size);
  }
  // No ScriptedLoader clears the cache here, so the test does it itself.
  pictures::clearCache();
}

TEST(NamedPictures, an_accessor_loads_once_and_returns_the_same_picture) {
  ScriptedLoader loader;
  const gui::PicturePtr first = pictures::Checks();
  const gui::PicturePtr second = pictures::Checks();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first.get(), second.get());
  // The second call is served from the cache, and only the entry that was asked for is loaded.
  EXPECT_EQ(loader.loads.value(QStringLiteral("Checks.png")), 1);
  EXPECT_EQ(loader.loads.value(QStringLiteral("quenmar.png")), 0) << "entries are independent";
  EXPECT_EQ(loader.loads.value(QStringLiteral("quenmar2.png")), 0);
}

TEST(NamedPictures, no_picture_is_not_kept_and_the_next_call_tries_again) {
  ScriptedLoader loader;
  loader.answers[QStringLiteral("quenmar.png")] = ScriptedLoader::Answer::none;
  EXPECT_EQ(pictures::quenmar(), nullptr);
  EXPECT_EQ(pictures::quenmar(), nullptr);
  // A null answer is not cached, so both calls reach the loader.
  EXPECT_EQ(loader.loads.value(QStringLiteral("quenmar.png")), 2);
  loader.answers.remove(QStringLiteral("quenmar.png"));  // the file is back
  const gui::PicturePtr loaded = pictures::quenmar();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(pictures::quenmar().get(), loaded.get());
  // Three loads: two null answers and one real picture; the fourth call is served from the cache.
  EXPECT_EQ(loader.loads.value(QStringLiteral("quenmar.png")), 3);
}

TEST(NamedPictures, a_load_error_passes_on_unchanged_and_fills_nothing) {
  ScriptedLoader loader;
  loader.answers[QStringLiteral("quenmar2.png")] = ScriptedLoader::Answer::error;
  try {
    pictures::quenmar2();
    ADD_FAILURE() << "the error was swallowed";
  } catch (const gui::RuntimeError& error) {
    EXPECT_STREQ(error.what(), "cannot read quenmar2.png");
  }
  // After the error, Checks still loads; quenmar2 is then loaded again once its error is removed,
  // because the failure left nothing cached.
  EXPECT_NE(pictures::Checks(), nullptr) << "a failed picture leaves the others alone";
  loader.answers.remove(QStringLiteral("quenmar2.png"));
  EXPECT_NE(pictures::quenmar2(), nullptr);
}

TEST(NamedPictures, the_real_loader_answers_none_for_a_missing_file_and_refuses_paths) {
  EXPECT_EQ(gui::loadResourcePicture(QStringLiteral("missing.png")), nullptr);
  // A name that contains a path is refused with an error rather than answered with null.
  EXPECT_THROW(gui::loadResourcePicture(QStringLiteral("../Checks.png")), gui::RuntimeError);
}

class WindowPictures : public ::testing::Test {
 protected:
  // No cache clearing here: each test's ScriptedLoader clears the cache when it is destroyed.
  void TearDown() override {
    delete gui::Window::openInstance(MainWnd::windowClass().name);
    delete gui::Window::openInstance(SplashWnd::windowClass().name);
  }
  testing_support::RecordingServices services;
};

TEST_F(WindowPictures, a_missing_picture_leaves_its_canvas_blank_and_the_window_opens) {
  ScriptedLoader loader;
  loader.answers[QStringLiteral("Checks.png")] = ScriptedLoader::Answer::none;
  MainWnd* window = MainWnd::instance();
  // Canvas1's picture is missing, so it stays blank while Canvas2 gets its picture and the window
  // still opens.
  EXPECT_EQ(window->Canvas1()->Backdrop(), nullptr);
  EXPECT_NE(window->Canvas2()->Backdrop(), nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_NE(window->qBtn(), nullptr) << "controls after the blank canvas exist";
  EXPECT_EQ(loader.loads.value(QStringLiteral("quenmar.png")), 1);
}

TEST_F(WindowPictures, a_picture_error_stops_the_window_and_leaves_none_open) {
  ScriptedLoader loader;
  loader.answers[QStringLiteral("quenmar.png")] = ScriptedLoader::Answer::error;
  // The loader's error leaves instance() unchanged, and no half-built window remains registered as
  // open.
  EXPECT_THROW(MainWnd::instance(), gui::RuntimeError);
  EXPECT_EQ(gui::Window::openInstance(MainWnd::windowClass().name), nullptr);
}

TEST_F(WindowPictures, showing_the_splash_again_does_not_load_its_picture_again) {
  ScriptedLoader loader;
  SplashWnd* splash = SplashWnd::instance();
  splash->Timer1()->SetRunMode(gui::Timer::Mode::Off);
  splash->Hide();
  SplashWnd::instance()->Show();
  EXPECT_EQ(SplashWnd::instance(), splash);
  // Showing the splash again and fetching it again reuse the window, so quenmar2.png is loaded
  // only once.
  EXPECT_EQ(loader.loads.value(QStringLiteral("quenmar2.png")), 1);
  EXPECT_NE(splash->Canvas1()->Backdrop(), nullptr);
}

}  // namespace
