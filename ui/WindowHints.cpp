/*
 * Writes window properties straight to the X server over the connection Qt already holds,
 * replacing any earlier value whole. Both functions flush at the end, because xcb otherwise keeps
 * requests in its buffer.
 */
#include "ui/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ui {

namespace {

// Waits for the server's answer. The 0 asks it to create a name it does not know yet, so
// XCB_ATOM_NONE comes back when there is no reply. The reply is the caller's to free.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

void AskForTitleBarOnly(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t types[] = {Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                Atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG")};
    const xcb_atom_t property = Atom(connection, "_NET_WM_WINDOW_TYPE");
    if (property == XCB_ATOM_NONE || types[0] == XCB_ATOM_NONE || types[1] == XCB_ATOM_NONE)
        return;
    // The array's order is the order of preference; 32 and 2 mean two items of 32 bits.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), property, XCB_ATOM_ATOM, 32, 2,
                        types);
    xcb_flush(connection);
}

void SetApplicationId(QWidget& window, const char* name) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    // Two strings, each with its terminating zero.
    const std::size_t length = std::strlen(name) + 1;
    // The explicit length copies the zero too: "abc" has length 4 and gives the 8 bytes abc, 0,
    // abc, 0.
    std::string value(name, length);
    value.append(name, length);
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(value.size()), value.data());
    xcb_flush(x11->connection());
}

}  // namespace ui
