#include "teacher/FindingsList.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace teacher {

namespace {

// A line's characters, their widths summed, are kept this far inside the room for it: the line
// shaped whole (kerning, ligatures) comes out at most a little wider than the sum, and a line the
// style found too wide would be wrapped once more, into a line the row has no room for.
constexpr qreal kWidthFactor = 1.03;
constexpr qreal kWidthSlack = 2;

}  // namespace

class FindingsList::Model final : public QAbstractListModel {
  public:
    explicit Model(QObject* parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Finding& finding = rows[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:  // read whole where the pointer rests
                return finding.text;
            case Qt::DecorationRole:
                return finding.error ? error : warning;
            default:
                return {};
        }
    }

    void Set(std::vector<Finding> findings) {
        beginResetModel();
        rows = std::move(findings);
        endResetModel();
    }

    std::vector<Finding> rows;
    QIcon error;
    QIcon warning;
};

class FindingsList::Delegate final : public QStyledItemDelegate {
  public:
    explicit Delegate(FindingsList* list) : QStyledItemDelegate(list), list_(list) {}

    // Forgets what was measured: the findings or the font changed.
    void Forget(bool font) {
        broken_.clear();
        if (font) {
            metrics_.reset();
            widths_.clear();
            lineHeight_.reset();
        }
    }

    QStringList Lines(int row, int width) const { return Broke(row, width).lines; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.isValid() || index.row() >= list_->Count())
            return QStyledItemDelegate::sizeHint(option, index);
        const int width = Width(option);
        const Broken& broken = Broke(index.row(), width);
        const auto lines = static_cast<int>(broken.lines.size());
        if (!lineHeight_) {
            // What the style gives a row of one line and of two, for what a row adds to its
            // text's lines (icon, margins).
            probe_ = QStringLiteral("X");
            const int one = QStyledItemDelegate::sizeHint(option, index).height();
            probe_ = QStringLiteral("X") + QChar(QChar::LineSeparator) + QStringLiteral("X");
            const int two = QStyledItemDelegate::sizeHint(option, index).height();
            probe_.clear();
            QTextLayout layout(QStringLiteral("X"), list_->font());
            layout.beginLayout();
            QTextLine first = layout.createLine();
            first.setLineWidth(1000);
            const qreal line = first.height();
            layout.endLayout();
            lineHeight_ = line;
            oneLine_ = one;
            margins_ = two - static_cast<int>(std::ceil(2 * line));
        }
        const int height =
            std::max(oneLine_, margins_ + static_cast<int>(std::ceil(lines * *lineHeight_)));
        // As wide as its widest line: a row as wide as the room would stand past a list that
        // has just got its scroll bar.
        const int widest = static_cast<int>(std::ceil(broken.widest * kWidthFactor + kWidthSlack));
        return {std::min(width, width - Room(width) + widest), height};
    }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.isValid() || index.row() >= list_->Count())
            return;
        option->text = probe_.isEmpty()
                           ? Lines(index.row(), Width(*option)).join(QChar(QChar::LineSeparator))
                           : probe_;
    }

  private:
    struct Broken {
        int width = -1;
        QStringList lines;
        qreal widest = 0;  // the widest line's characters, their widths summed
    };

    const Broken& Broke(int row, int width) const {
        if (static_cast<std::size_t>(row) >= broken_.size())
            broken_.resize(static_cast<std::size_t>(list_->Count()));
        Broken& broken = broken_.at(static_cast<std::size_t>(row));
        if (broken.width != width) {
            broken.widest = 0;
            broken.lines = Break(list_->At(row).text, Room(width), broken.widest);
            broken.width = width;
        }
        return broken;
    }

    // The width a row's lines are broken for: the list's own. (The view asks for a row's size
    // with other widths too, e.g. its contents' while it finds where a row stands.)
    int Width(const QStyleOptionViewItem&) const { return list_->viewport()->width(); }

    // The room for the text in a row `width` wide: the style keeps a margin at both sides of
    // the icon and of the text.
    int Room(int width) const {
        const int margin =
            list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
        return width - 4 * margin - list_->iconSize().width();
    }

    qreal WidthOf(QStringView character) const {
        if (!metrics_)
            metrics_.emplace(list_->font());
        const char32_t key = character.size() == 2
                                 ? QChar::surrogateToUcs4(character[0], character[1])
                                 : character[0].unicode();
        auto at = widths_.constFind(key);
        if (at == widths_.constEnd())
            at = widths_.insert(key, metrics_->horizontalAdvance(character.toString()));
        return *at;
    }

    // As many words on a line as fit, a word wider than a whole line cut where the line ends.
    // The spaces where a line ends stay at its end (a layout lets them hang past the edge), so
    // the lines joined are the text. `widest`: the widest line's characters, their widths summed.
    QStringList Break(const QString& text, int roomInPixels, qreal& widest) const {
        const qreal room = static_cast<qreal>(roomInPixels) / kWidthFactor - kWidthSlack;
        QStringList lines;
        qsizetype start = 0;
        qreal width = 0;             // of text[start, i)
        qreal drawn = 0;             // the same without the spaces at its end
        qsizetype breakAt = -1;      // after the last spaces on this line
        qreal widthBeforeBreak = 0;  // of text[start, breakAt)
        qreal drawnBeforeBreak = 0;  // the same without the spaces at its end
        const auto endLine = [&](qsizetype end, qreal lineWidth) {
            lines << text.mid(start, end - start);
            widest = std::max(widest, lineWidth);
            start = end;
        };
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == u'\n') {
                endLine(i, drawn);
                start = ++i;
                width = drawn = 0;
                breakAt = -1;
                continue;
            }
            const qsizetype n =
                c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            const qreal w = WidthOf(QStringView(text).mid(i, n));
            if (c == u' ') {
                if (breakAt != i)
                    drawnBeforeBreak = drawn;
                width += w;
                i += n;
                breakAt = i;
                widthBeforeBreak = width;
                continue;
            }
            if (width + w > room && i > start) {
                if (breakAt > start) {
                    endLine(breakAt, drawnBeforeBreak);
                    width -= widthBeforeBreak;
                }
                breakAt = -1;
                if (width + w > room && i > start) {
                    endLine(i, width);
                    width = 0;
                }
            }
            width += w;
            drawn = width;
            i += n;
        }
        if (start < text.size() || lines.isEmpty())
            endLine(text.size(), drawn);
        return lines;
    }

    FindingsList* list_;
    mutable std::vector<Broken> broken_;  // by row
    mutable std::optional<QFontMetricsF> metrics_;
    mutable QHash<char32_t, qreal> widths_;
    mutable std::optional<qreal> lineHeight_;
    mutable int oneLine_ = 0;
    mutable int margins_ = 0;
    mutable QString probe_;  // the text of a row measured for its margins
};

FindingsList::FindingsList(QWidget* parent)
    : QListView(parent), model_(new Model(this)), delegate_(new Delegate(this)) {
    model_->error = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    model_->warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    setModel(model_);
    setItemDelegate(delegate_);
    // Lays the rows out again when the width changes; the lines are the delegate's.
    setWordWrap(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto choose = [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const Finding& finding = At(index.row());
        emit FindingChosen(finding.question, static_cast<qint64>(finding.line));
    };
    connect(this, &QAbstractItemView::clicked, this, choose);
    connect(this, &QAbstractItemView::activated, this, choose);
}

FindingsList::~FindingsList() = default;

void FindingsList::SetFindings(std::vector<Finding> findings) {
    delegate_->Forget(false);
    model_->Set(std::move(findings));
}

int FindingsList::Count() const {
    return model_->rowCount();
}

const FindingsList::Finding& FindingsList::At(int row) const {
    if (row < 0 || row >= Count())
        throw std::out_of_range("no finding " + std::to_string(row));
    return model_->rows[static_cast<std::size_t>(row)];
}

QStringList FindingsList::LinesOf(int row) const {
    At(row);
    return delegate_->Lines(row, viewport()->width());
}

void FindingsList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        delegate_->Forget(true);
    QListView::changeEvent(event);
}

}  // namespace teacher
