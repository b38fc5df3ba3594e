// The files the teacher's pages save: a printable report (HTML laid out by QTextDocument on A4
// pages, written by QPdfWriter) and a table's bytes (CSV).
#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <string>

namespace teacher {

// Writes `html` to the PDF file `path` with the document title `title`; `images` are the
// pictures the HTML names in its <img src>. The number of pages, or 0 with the reason in `error`.
int WriteHtmlPdf(const QString& path, const QString& title, const QString& html,
                 const QList<QPair<QString, QImage>>& images, QString* error);

// Writes `bytes` to `path` through a temporary file renamed into place. False, with the reason
// in `error`, when it could not be written.
bool SaveReportBytes(const QString& path, const std::string& bytes, QString* error);

}  // namespace teacher
