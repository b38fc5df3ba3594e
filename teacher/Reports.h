// The files the teacher's pages save: a printed report (A4 pages drawn by QPdfWriter) and a
// table's bytes (CSV). Both are written through platform::ReplaceFile: a failed save leaves the
// file that was there as it was.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace teacher {

// A printed report on A4 pages: headings and lines of text, a picture, and tables that read like
// a printed class list (the header again on every page, no row split by a page break, each
// column as wide as its contents and one column wrapping in the room left). Every page has a
// footer: the title and the page's number.
class PdfReport {
  public:
    struct Table {
        QStringList headings;  // a heading wraps at its blanks and line breaks
        std::vector<bool> centred;
        std::vector<QStringList> rows;
        int flexible = -1;  // the column that takes the room left; -1: the last
    };

    // `title`: the document's title and its pages' footer.
    explicit PdfReport(const QString& title);
    ~PdfReport();
    PdfReport(const PdfReport&) = delete;
    PdfReport& operator=(const PdfReport&) = delete;

    void Heading(const QString& text, qreal points = 15);
    void Line(const QString& text);
    void Gap();
    // `size96`: its size at 96 dots an inch; narrowed to the page's width where wider.
    void Picture(const QImage& image, QSizeF size96);
    void Print(const Table& table);

    // Ends the last page and writes the document to `path`. The number of pages, or 0 with the
    // reason in `error`.
    int Save(const QString& path, QString* error);

  private:
    struct Pages;
    std::unique_ptr<Pages> pages_;
};

// Writes `bytes` to `path` through a temporary file renamed into place. False, with the reason
// in `error`, when it could not be written.
bool SaveReportBytes(const QString& path, const std::string& bytes, QString* error);

}  // namespace teacher
