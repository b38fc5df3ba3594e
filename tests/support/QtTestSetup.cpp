/*
 * Prepares the environment variables and application names that Qt reads, pointing them at
 * temporary folders. The object must be made before the application, and must outlive it, since
 * its members remove the folders when destroyed. A folder or screen file that cannot be made ends
 * in an exception.
 */
#include "tests/support/QtTestSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <stdexcept>

namespace testsupport {

QtTestSetup::QtTestSetup(const QtTestOptions& options) {
    if (!folders_.isValid() || !runtime_.isValid())
        throw std::runtime_error("no temporary folder for the test's settings");
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString config = folders_.filePath(QStringLiteral("config"));
    // The journal the teacher's pages record into lives in the data folder: a temporary one too.
    const QString data = folders_.filePath(QStringLiteral("data"));
    if (!QDir().mkpath(config) || !QDir().mkpath(data))
        throw std::runtime_error("no temporary folder for the test's settings");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));

    QByteArray platform = options.platform;
    // The screen file is written only for the plain offscreen platform; a platform string that
    // already carries options is passed on as it is.
    if (options.screen.isValid() && platform == "offscreen") {
        const QString screens = folders_.filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        const QByteArray json =
            QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, )"
                           R"("height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(options.screen.width())
                .arg(options.screen.height())
                .toUtf8();
        // The flush brings a failed write to light here, rather than later as an odd screen.
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.flush())
            throw std::runtime_error("cannot write the offscreen screen's settings");
        // For example "offscreen:configfile=" followed by the path of screens.json.
        platform += ":configfile=" + QFile::encodeName(screens);
    }
    qputenv("QT_QPA_PLATFORM", platform);
    // Empty names are skipped, so names set earlier stay in force.
    if (!options.organization.isEmpty())
        QCoreApplication::setOrganizationName(options.organization);
    if (!options.application.isEmpty())
        QCoreApplication::setApplicationName(options.application);
}

}  // namespace testsupport
