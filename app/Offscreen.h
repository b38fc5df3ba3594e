// The teacher's commands that measure fonts or draw need a Qt Gui application: without a display
// (over ssh, in a script, from a timer) they run on the offscreen platform, which measures and
// draws the same.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

namespace app {

inline void UseOffscreenWithoutDisplay() {
    const auto named = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY") && !named("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace app
