// The surroundings a Qt test program runs in, made once at the top of its main() before the
// application: temporary settings, data and runtime folders (XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR, the runtime folder of mode 0700 as Qt wants it), so that no test reads or
// writes the user's own, the platform with its screen (offscreen by default), and the names the
// application's settings are kept under.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

struct QtTestOptions {
    QByteArray platform = "offscreen";
    // The offscreen platform's one screen, at 96 dpi; empty: the platform's own default screen.
    QSize screen;
    // The application's names, which its settings are kept under; empty: Qt's defaults.
    QString organization, application;
};

class QtTestSetup {
  public:
    explicit QtTestSetup(const QtTestOptions& options = {});
    QtTestSetup(const QtTestSetup&) = delete;
    QtTestSetup& operator=(const QtTestSetup&) = delete;

  private:
    QTemporaryDir folders_;
    QTemporaryDir runtime_;
};

}  // namespace testsupport
