// The program's widget style: the platform's own, unchanged, except that the menu bar's
// extension arrow (the button a menu bar shows when its menus do not fit its width) is loaded
// only when it is first drawn. Every menu bar asks for that arrow when it is built, and reading
// it from Qt's resources makes Qt ask each of its image plugins whether it reads the file: the
// largest single cost of the main window's construction, for a button the full-screen main
// window never shows.
#pragma once

#include <QProxyStyle>

namespace ui {

class ProgramStyle : public QProxyStyle {
    Q_OBJECT

  public:
    // Wraps a new instance of the style named `baseKey` (QStyleFactory's keys).
    explicit ProgramStyle(const QString& baseKey);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Puts ProgramStyle over the application's current style.
void UseProgramStyle();

}  // namespace ui
