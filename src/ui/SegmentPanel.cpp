/*
 * Keeps the rows of the segment list and shows them in a table with a name pattern above it.
 * Edits, drops and outside calls all end in the model's changing methods, which tell the view
 * through Qt's begin/end calls and the rest of the program through segmentsChanged. While rows are
 * being added, removed or moved the model reports isChanging(), and the panel has its own flag for
 * rows it sets itself; rowChosen is emitted only when neither holds. Names proposed from outside
 * are kept apart from the segments and fill in for rows whose own name is empty.
 */
#include "ui/SegmentPanel.h"

#include "core/Texts.h"

#include <QDataStream>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIODevice>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

void TSegmentModel::setSegments(const QList<RecentSegment> &segments)
{
    // The rollback ends when the method returns, after segmentsChanged, so a slot called directly
    // by that signal still finds isChanging() true.
    const QScopedValueRollback changing(m_changing, true);
    beginResetModel();
    // The list has to change between the begin and end calls, and the reset makes the view drop
    // its selection and current row. The proposed names stay as they are until setProposedNames is
    // called.
    m_segments = segments;
    endResetModel();
    emit segmentsChanged();
}

void TSegmentModel::append(const RecentSegment &segment)
{
    const QScopedValueRollback changing(m_changing, true);
    const int row = count();
    // Qt takes the first and last new row, both inclusive, as numbered after the insertion; for
    // one row at the end both are the old count.
    beginInsertRows({}, row, row);
    m_segments.append(segment);
    endInsertRows();
    emit segmentsChanged();
}

// Removes the row first and then inserts the new ones from the same index up, so their order is
// kept: A B C with row 1 replaced by x, y becomes A x y C. An empty list just removes the row. The
// number of rows may change in either direction, which one reset covers.
void TSegmentModel::replace(int row, const QList<RecentSegment> &by)
{
    const QScopedValueRollback changing(m_changing, true);
    if (row < 0 || row >= count())
        return;
    beginResetModel();
    m_segments.remove(row);
    for (qsizetype i = 0; i < by.size(); ++i)
        m_segments.insert(row + i, by[i]);
    endResetModel();
    emit segmentsChanged();
}

void TSegmentModel::removeAt(QList<int> rows)
{
    const QScopedValueRollback changing(m_changing, true);
    // Highest row first, so that a removal doesn't shift the rows still to go. Rows 1, 3, 1 of A B
    // C D become 3, 1 and leave A C; without dropping the duplicate, the second 1 would take C as
    // well.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool removed = false;
    for (const int row : rows) {
        if (row < 0 || row >= count())
            continue;
        beginRemoveRows({}, row, row);
        m_segments.remove(row);
        endRemoveRows();
        removed = true;
    }
    // One signal for the whole batch, and none when each row asked for was out of range.
    if (removed)
        emit segmentsChanged();
}

// Also returns false when the row is already at its place, since Qt refuses a move that changes
// nothing.
bool TSegmentModel::moveRow(int from, int to)
{
    const QScopedValueRollback changing(m_changing, true);
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return false;
    // beginMoveRows names the place before which the row goes, in the list as it was.
    if (!beginMoveRows({}, from, from, {}, to > from ? to + 1 : to))
        return false;
    // Here `to` is the index after the move, unlike the place given to beginMoveRows. Moving row 1
    // of A B C D to 3 passes 4 above and 3 here, giving A C D B.
    m_segments.move(from, to);
    endMoveRows();
    emit segmentsChanged();
    return true;
}

// An empty name is valid and makes the row follow the proposals again. Renaming leaves the rows
// and the current index where they are, so it doesn't mark the model as changing. An unchanged
// name emits nothing.
void TSegmentModel::setName(int row, const QString &name)
{
    if (row < 0 || row >= count() || m_segments[row].Name == name)
        return;
    m_segments[row].Name = name;
    emit dataChanged(index(row, NameColumn), index(row, NameColumn));
    emit segmentsChanged();
}

// Repaints the name column without emitting segmentsChanged, so a slot of that signal may compute
// new proposals and hand them in here without being called again. The list may be shorter than the
// rows; data() shows an empty name for the rest.
void TSegmentModel::setProposedNames(const QStringList &names)
{
    if (m_proposed == names)
        return;
    m_proposed = names;
    if (count() > 0)
        emit dataChanged(index(0, NameColumn), index(count() - 1, NameColumn));
}

// A table has no rows below its cells, so a valid parent gets 0 here and in columnCount.
int TSegmentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int TSegmentModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSegmentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const RecentSegment &segment = m_segments[index.row()];
    const bool own = !segment.Name.isEmpty();
    const QString proposed = index.row() < m_proposed.size() ? m_proposed[index.row()] : QString();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case StartColumn:
            return FormatMediaTime(segment.Start);
        case EndColumn:
            return FormatMediaTime(segment.End);
        case DurationColumn:
            return FormatMediaTime(segment.End - segment.Start);
        case NameColumn:
            return own ? segment.Name : proposed;
        }
        break;
    case Qt::EditRole:
        // The editor opens with the proposal when the row has no name of its own; setData relies
        // on this to notice that nothing was typed. The other columns give the same text as for
        // display.
        return index.column() == NameColumn ? QVariant(own ? segment.Name : proposed) : data(index, Qt::DisplayRole);
    case Qt::FontRole:
        // Italics tell a proposed name from one the user gave.
        if (index.column() == NameColumn && !own) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        break;
    case Qt::ToolTipRole: {
        QStringList tags;
        const std::pair<const char *, QString> fields[] = {
            {"TITLE", segment.Title}, {"ARTIST", segment.Performer}, {"ALBUM", segment.Album}, {"DATE", segment.Date}};
        for (const auto &[name, value] : fields)
            if (!value.isEmpty())
                tags << QLatin1String(name) + QLatin1Char('=') + value;
        // One NAME=value line for each tag that is set, on whichever column the mouse rests; an
        // invalid value means no tooltip.
        return tags.isEmpty() ? QVariant() : QVariant(tags.join(QLatin1Char('\n')));
    }
    case Qt::TextAlignmentRole:
        if (index.column() != NameColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return {};
}

// Cleans the typed name and hands it to setName, which emits the signals: " Live/Studio " is
// stored as "Live-Studio". Clearing the text of a named row brings its proposal back.
bool TSegmentModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn || index.row() >= count())
        return false;
    QString name = value.toString().trimmed();
    // A name names a file in the chosen folder, never another folder.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    // Leaving the proposal as it stood keeps the row following the proposals.
    const QString proposed = index.row() < m_proposed.size() ? m_proposed[index.row()] : QString();
    // Storing the proposal would turn it into a fixed name that later proposals no longer reach.
    if (m_segments[index.row()].Name.isEmpty() && name == proposed)
        return true;
    setName(index.row(), name);
    return true;
}

QVariant TSegmentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1 for the user, while the model counts from 0.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case StartColumn:
        return Texts::start();
    case EndColumn:
        return Texts::end();
    case DurationColumn:
        return Texts::segmentDuration();
    case NameColumn:
        return Texts::segmentOutputName();
    default:
        return {};
    }
}

// Drops are accepted only by the invalid index, which stands for the table itself. Rows don't
// offer themselves as targets, so the view offers the places between them and the space below.
Qt::ItemFlags TSegmentModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Packs the row number alone, not the segment, so the data has meaning only while the list keeps
// its order. The caller owns the returned object.
QMimeData *TSegmentModel::mimeData(const QModelIndexList &indexes) const
{
    // One row moves at a time: the first one dragged.
    if (indexes.isEmpty())
        return nullptr;
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << qint32(indexes.first().row());
    auto *data = new QMimeData;
    data->setData(mimeType(), bytes);
    return data;
}

bool TSegmentModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &) const
{
    return data && action == Qt::MoveAction && data->hasFormat(mimeType());
}

bool TSegmentModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, 0, parent))
        return false;
    qint32 from = -1;
    QDataStream(data->data(mimeType())) >> from;
    // Dropped onto a row: before it; below the last: at the end.
    int before = row >= 0 ? row : parent.isValid() ? parent.row() : count();
    if (from < 0 || from >= count())
        return false;
    // `before` counts in the list as it was, but moveRow wants the index afterwards, and taking
    // the row out shifts those below it up by one. With five rows, row 1 dropped before row 4 goes
    // to 3, and row 3 dropped before row 1 goes to 1. A row dropped right before or after itself
    // gives to == from, which moveRow declines.
    const int to = before > from ? before - 1 : before;
    moveRow(from, std::clamp(to, 0, count() - 1));
    // The move is made here; the view must not remove the dragged row afterwards.
    return false;
}

TSegmentPanel::TSegmentPanel(TSegmentModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("SegmentPanel"));
    m_patternLabel = new QLabel(tr("&Names:"), this);
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("NamePattern"));
    m_pattern->setPlaceholderText(tr("as Save As proposes; or a pattern of %n number, %t title, %b base name, %e extension"));
    m_pattern->setToolTip(m_pattern->placeholderText());
    m_patternLabel->setBuddy(m_pattern);
    // textChanged also fires for text set by code, so setNamePattern emits namePatternChanged too
    // when the text differs.
    connect(m_pattern, &QLineEdit::textChanged, this, &TSegmentPanel::namePatternChanged);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("SegmentTable"));
    m_table->setModel(model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::SelectedClicked);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDragDropMode(QAbstractItemView::InternalMove);
    m_table->setDefaultDropAction(Qt::MoveAction);
    m_table->setDropIndicatorShown(true);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The time columns are as wide as a formatted zero time plus a margin; the name column, being
    // last, takes the remaining width.
    const int timeWidth = m_table->fontMetrics().horizontalAdvance(FormatMediaTime(0)) + 16;
    for (const int column : {TSegmentModel::StartColumn, TSegmentModel::EndColumn, TSegmentModel::DurationColumn})
        m_table->setColumnWidth(column, timeWidth);
    // Must come after setModel, which gives the table its selection model. Current-row changes
    // caused by the model's own edits or by setCurrentRow are held back here, so rowChosen stands
    // for a choice of the user's.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!m_settingRow && !m_model->isChanging() && current.isValid())
                    emit rowChosen(current.row());
            });

    auto *patternRow = new QHBoxLayout;
    patternRow->setContentsMargins(4, 2, 4, 0);
    patternRow->addWidget(m_patternLabel);
    patternRow->addWidget(m_pattern, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addLayout(patternRow);
    column->addWidget(m_table, 1);
}

QString TSegmentPanel::namePattern() const
{
    return m_pattern->text().trimmed();
}

void TSegmentPanel::setNamePattern(const QString &pattern)
{
    // Setting the same text again would still move the cursor to the end and clear the undo
    // history while the user types.
    if (m_pattern->text() != pattern)
        m_pattern->setText(pattern);
}

// The current row is the one with the keyboard focus; with several rows selected it is just one of
// them, and selectedRows() gives the whole set.
int TSegmentPanel::currentRow() const
{
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A row out of range, such as -1, clears both the selection and the current row. Any other row
// becomes the only one selected.
void TSegmentPanel::setCurrentRow(int row)
{
    // The selection model signals during the calls below, so the flag has to be up around both
    // branches.
    m_settingRow = true;
    if (row < 0 || row >= m_model->count())
        m_table->selectionModel()->clear();
    else
        m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect
                                                                                 | QItemSelectionModel::Rows);
    m_settingRow = false;
}

QList<int> TSegmentPanel::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    // The selection model gives the rows in no promised order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QSize TSegmentPanel::sizeHint() const
{
    // Room for a few rows; the waveform keeps the rest.
    const int rows = std::clamp(m_model->count(), 3, 6);
    return {QWidget::sizeHint().width(), m_pattern->sizeHint().height() + m_table->horizontalHeader()->sizeHint().height()
                                             + rows * m_table->verticalHeader()->defaultSectionSize() + 8};
}
