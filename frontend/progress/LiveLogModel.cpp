/*
 * Shows a LiveLog as list rows without copying its lines: the model remembers the number of the
 * first line shown and how many follow it, and reads the text from the log when the view asks.
 * Sync() compares that window with the lines the log keeps and announces the difference to Qt; the
 * owner has to call it after the log changes. Switching the filter empties the window and syncs
 * again, because lines are numbered separately in the two views.
 */
#include "LiveLogModel.h"

#include <QColor>

namespace progress {

LiveLogModel::LiveLogModel(const LiveLog& log, QObject* parent)
    : QAbstractListModel(parent)
    , m_log(log)
{
    Sync();
}

const QColor& LiveLogModel::WarningColour()
{
    static const QColor colour(0xa0, 0x52, 0x00);
    return colour;
}

const QColor& LiveLogModel::ErrorColour()
{
    static const QColor colour(0xc0, 0x00, 0x00);
    return colour;
}

void LiveLogModel::SetFlaggedOnly(bool flaggedOnly)
{
    if (flaggedOnly == m_flagged)
        return;
    beginResetModel();
    m_flagged = flaggedOnly;
    m_rows = 0;
    // No rows, starting at the oldest line kept, makes Sync() take its full reset; clearing the
    // revision below gets it past the early return.
    m_first = m_log.Started(m_flagged) - m_log.View(m_flagged).size();
    endResetModel();
    m_revision = 0;
    Sync();
}

void LiveLogModel::Sync()
{
    if (m_log.Revision() == m_revision)
        return;
    m_revision = m_log.Revision();
    const std::uint64_t started = m_log.Started(m_flagged);
    const std::uint64_t kept = m_log.View(m_flagged).size();
    const std::uint64_t first = started - kept;
    const std::uint64_t shownEnd = m_first + static_cast<std::uint64_t>(m_rows);
    if (first >= shownEnd) {
        // Nothing shown is kept any more.
        beginResetModel();
        m_first = first;
        m_rows = static_cast<int>(kept);
        endResetModel();
        return;
    }
    if (first > m_first) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(first - m_first) - 1);
        m_rows -= static_cast<int>(first - m_first);
        m_first = first;
        endRemoveRows();
    }
    // The last row shown may have grown.
    if (m_rows > 0) {
        // Announced before the insertion, while m_rows - 1 is still the last of the old rows.
        const QModelIndex last = index(m_rows - 1);
        emit dataChanged(last, last);
    }
    if (started > shownEnd) {
        beginInsertRows(QModelIndex(), m_rows, m_rows + static_cast<int>(started - shownEnd) - 1);
        m_rows += static_cast<int>(started - shownEnd);
        endInsertRows();
    }
}

const LogLine* LiveLogModel::Line(int row) const
{
    if (row < 0 || row >= m_rows)
        return nullptr;
    // The log may have dropped the line since the last Sync(), so a row in range can give null
    // too.
    return m_log.LineNumber(m_flagged, m_first + static_cast<std::uint64_t>(row));
}

int LiveLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant LiveLogModel::data(const QModelIndex& index, int role) const
{
    const LogLine* line = Line(index.row());
    if (!line)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLocal8Bit(line->text.data(), static_cast<qsizetype>(line->text.size()));
    case Qt::AccessibleTextRole: {
        const QString text = QString::fromLocal8Bit(line->text.data(), static_cast<qsizetype>(line->text.size()));
        if (line->level >= 3)
            return QStringLiteral("Error: ") + text;
        if (line->level == 2)
            return QStringLiteral("Warning: ") + text;
        return text;
    }
    case Qt::ForegroundRole:
        if (line->level >= 3)
            return ErrorColour();
        if (line->level == 2)
            return WarningColour();
        return {};
    case Qt::ToolTipRole:
        if (line->select && line->entity >= 0)
            return QStringLiteral("Double-click to copy \"%1\"")
                .arg(QString::fromStdString(LiveLog::SelectionText(*line)));
        return {};
    default:
        return {};
    }
}

} // namespace progress
