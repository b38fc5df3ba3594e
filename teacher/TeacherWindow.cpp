#include "teacher/TeacherWindow.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>

#include "teacher/Page.h"

namespace teacher {

TeacherWindow::TeacherWindow(QWidget* parent) : QMainWindow(parent), pages_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("TeacherWindow"));
    setWindowTitle(QString());
    pages_->setObjectName(QStringLiteral("Pages"));
    pages_->setDocumentMode(true);
    setCentralWidget(pages_);
    // A school projector or an old monitor has 1024 × 768: the window opens within the screen,
    // leaving room for its frame and title.
    const QSize room = screen()->availableGeometry().size() - QSize(16, 48);
    resize(QSize(1100, 760).boundedTo(room));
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
