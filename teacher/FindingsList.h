// The editor's list of what the check found: a row a finding, the icon of an error or a warning,
// the finding's whole text wrapped in as many lines as the list's width needs, and the same text
// in its tooltip. Choosing a row (a click, Enter, a double click) tells which question and which
// line of the file it is about.
//
// A list of a thousand findings costs the rows in sight: a row's lines are found from the widths
// of its characters, each measured once for the list's font, instead of laying out its text, so
// filling the list or changing its width lays out no text; only the rows painted are drawn. The
// lines are broken with room to spare, so that the style, which lays out what it draws, keeps
// them as they are.
#pragma once

#include <QIcon>
#include <QListView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace teacher {

class FindingsList final : public QListView {
    Q_OBJECT

  public:
    struct Finding {
        bool error = false;  // else a warning
        QString text;
        int question = 0;       // 1..; 0: about the whole task
        std::int64_t line = 0;  // the line of the file as saved, from 1; 0: none
    };

    explicit FindingsList(QWidget* parent = nullptr);
    ~FindingsList() override;

    // The findings, in the order shown; the list before is gone.
    void SetFindings(std::vector<Finding> findings);
    void Clear() { SetFindings({}); }
    int Count() const;
    const Finding& At(int row) const;
    // The lines row `row`'s text is drawn in at the list's present width.
    QStringList LinesOf(int row) const;

  signals:
    void FindingChosen(int question, qint64 line);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    class Model;
    class Delegate;
    Model* model_;
    Delegate* delegate_;
};

}  // namespace teacher
