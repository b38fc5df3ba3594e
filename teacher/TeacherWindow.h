// The teacher's program's one window: a page per part, as tabs ("Задания", then "Результаты").
// A page is any widget; one that is also a teacher::Page brings its menus and is asked before
// the window closes. Adding a part is one AddPage call.
#pragma once

#include <QMainWindow>

#include <vector>

class QTabWidget;

namespace teacher {

class Page;

class TeacherWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit TeacherWindow(QWidget* parent = nullptr);

    // Adds `page` as the next tab, titled `title`; the window takes ownership.
    void AddPage(QWidget* page, const QString& title);
    QTabWidget* Pages() const { return pages_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QTabWidget* pages_;
    std::vector<Page*> parts_;
};

}  // namespace teacher
