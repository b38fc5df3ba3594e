// A part of the teacher's window ("Задания", "Результаты"): it may bring menus of its own and
// have a say when the window closes.
#pragma once

#include <QList>

class QMenu;

namespace teacher {

class Page {
  public:
    virtual ~Page() = default;
    // Menus the window shows for this page, in order; the page owns them.
    virtual QList<QMenu*> Menus() const { return {}; }
    // Asked before the window closes; false keeps it open (unsaved work the teacher keeps).
    virtual bool MayClose() { return true; }
};

}  // namespace teacher
