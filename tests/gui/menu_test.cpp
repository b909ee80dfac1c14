/*
 * Checks gui::MenuItem captions: Text() always returns the caption as given, a caption of "-"
 * makes a separator drawn without text, an empty caption hides the item, and a later caption turns
 * a separator back into an ordinary item.
 */
#include <gtest/gtest.h>

#include "gui/menu_item.h"

namespace {

struct CaptionRow {
  const char* caption;
  bool separator;
  const char* shownText;  // what the style draws
  bool shown;
};

TEST(MenuItemCaption, a_dash_makes_a_line_without_text_and_the_item_keeps_its_caption) {
  const CaptionRow rows[] = {
      {"-", true, "", true},
      {"Undo", false, "Undo", true},
      {"", false, "", false},
  };
  for (const CaptionRow& row : rows) {
    SCOPED_TRACE(row.caption);
    gui::MenuItem item;
    item.SetText(QString::fromLatin1(row.caption));
    EXPECT_EQ(item.Text(), QString::fromLatin1(row.caption)) << "the menu model keeps the caption";
    EXPECT_EQ(item.isSeparator(), row.separator);
    // text() is what gets drawn, unlike Text(); of these rows, the two differ only for "-".
    EXPECT_EQ(item.text(), QString::fromLatin1(row.shownText));
    EXPECT_EQ(item.isVisible(), row.shown);
  }
}

TEST(MenuItemCaption, a_separator_given_a_caption_becomes_an_item_again) {
  gui::MenuItem item;
  item.SetText(QStringLiteral("-"));
  // The dash comes first, so this call must clear the separator state.
  item.SetText(QStringLiteral("Cut"));
  EXPECT_FALSE(item.isSeparator());
  EXPECT_EQ(item.text(), QStringLiteral("Cut"));
}

}  // namespace
