#pragma once

#include "core/MediaTime.h"
#include "settings/RecentFiles.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;

// The segment list of the open file: ranges of it in the order they are written, each with the name its
// file gets (empty: named by the list's pattern, or as Save As would propose) and, for a track of a split,
// the tags it gets. Columns: start, end, duration, output name; the name is edited in place. Rows move by
// drag and drop within the list.
class TSegmentModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { StartColumn, EndColumn, DurationColumn, NameColumn, ColumnCount };
    static QString mimeType() { return QStringLiteral("application/x-quorvane-segment-rows"); }

    using QAbstractTableModel::QAbstractTableModel;

    const QList<RecentSegment> &segments() const { return m_segments; }
    int count() const { return int(m_segments.size()); }
    bool isEmpty() const { return m_segments.isEmpty(); }
    void setSegments(const QList<RecentSegment> &segments);
    void append(const RecentSegment &segment);
    void replace(int row, const QList<RecentSegment> &by); // the row gives way to `by`, in its place
    void removeAt(QList<int> rows);
    // Moves one row to `to` (the row's index afterwards); false when either is out of range.
    bool moveRow(int from, int to);
    void setName(int row, const QString &name);

    // True while one of the changes above is being made: the view's current row moves with it, which is no
    // choice of the user's.
    bool isChanging() const { return m_changing; }

    // The names Save all would give the rows now, shown for the rows without a name of their own.
    void setProposedNames(const QStringList &names);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {mimeType()}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // Any change of the rows (not of the proposals).
    void segmentsChanged();

private:
    QList<RecentSegment> m_segments;
    QStringList m_proposed;
    bool m_changing = false;
};

// The panel below the waveform that shows the list; hidden while the list is empty. Above the table the
// pattern that names the rows without a name of their own ("%n %t %b %e"; empty: as Save As proposes).
class TSegmentPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSegmentPanel(TSegmentModel *model, QWidget *parent = nullptr);

    TSegmentModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    QLineEdit *patternEditor() const { return m_pattern; }
    QString namePattern() const;
    void setNamePattern(const QString &pattern);

    // The row shown as chosen; -1: none.
    int currentRow() const;
    void setCurrentRow(int row);
    // All rows chosen, in rising order.
    QList<int> selectedRows() const;

    QSize sizeHint() const override;

signals:
    // The user chose a row (click, keys).
    void rowChosen(int row);
    void namePatternChanged();

private:
    TSegmentModel *m_model;
    QTableView *m_table;
    QLineEdit *m_pattern;
    QLabel *m_patternLabel;
    bool m_settingRow = false;
};
