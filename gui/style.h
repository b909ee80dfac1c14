#pragma once

#include <QProxyStyle>

namespace gui {

// The desktop's own style, except for the menu bar's overflow button: its
// icon is drawn here, because loading the style's icon file makes Qt load
// and ask every image plugin on the system, at every start, for a button that
// a menu bar as short as ours never shows.
class Style : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace gui
