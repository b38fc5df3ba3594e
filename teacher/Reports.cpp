#include "teacher/Reports.h"

#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

namespace teacher {

int WriteHtmlPdf(const QString& path, const QString& title, const QString& html,
                 const QList<QPair<QString, QImage>>& images, QString* error) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("schooltest-teacher"));
    QTextDocument document;
    for (const auto& [name, image] : images)
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    document.setHtml(html);
    // The document is laid out at the screen's 96 dots an inch, and print() scales it to the
    // writer's resolution.
    document.setPageSize(writer.pageLayout().paintRect(QPageLayout::Point).size() * (96.0 / 72.0));
    QFont font = document.defaultFont();
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    const int pages = document.pageCount();
    document.print(&writer);
    // QPdfWriter reports no write error of its own: look at what it left.
    const QFileInfo written(path);
    if (!written.exists() || written.size() == 0) {
        if (error != nullptr)
            *error = QStringLiteral("Файл %1 не записан").arg(path);
        return 0;
    }
    return pages;
}

bool SaveReportBytes(const QString& path, const std::string& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace teacher
