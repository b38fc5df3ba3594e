#include "teacher/TeacherWindow.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include "teacher/Page.h"

namespace teacher {

TeacherWindow::TeacherWindow(QWidget* parent) : QMainWindow(parent), pages_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("TeacherWindow"));
    setWindowTitle(QString());
    pages_->setObjectName(QStringLiteral("Pages"));
    pages_->setDocumentMode(true);
    setCentralWidget(pages_);
    resize(1100, 760);
}

void TeacherWindow::AddPage(QWidget* page, const QString& title) {
    pages_->addTab(page, title);
    if (auto* part = dynamic_cast<Page*>(page)) {
        parts_.push_back(part);
        for (QMenu* menu : part->Menus())
            menuBar()->addMenu(menu);
    }
}

void TeacherWindow::closeEvent(QCloseEvent* event) {
    for (Page* part : parts_) {
        if (!part->MayClose()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

}  // namespace teacher
