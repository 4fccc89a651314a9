#pragma once

#include "LiveLog.h"

#include <QAbstractListModel>

#include <cstdint>

namespace progress {

// The rows of a live log view: one per line kept in the LiveLog, either
// every line or the warnings and errors only. Sync() brings the rows up to
// date in steps (lines gone from the front removed, new lines appended), so
// a view keeps its place and never redraws more than what changed. Level 2
// lines show in a warning colour, level 3 in an error colour; a screen
// reader hears "Warning:" or "Error:" before their text.
class LiveLogModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LiveLogModel(const LiveLog& log, QObject* parent = nullptr);

    // Every line, or the warnings and errors only.
    void SetFlaggedOnly(bool flaggedOnly);
    bool FlaggedOnly() const { return m_flagged; }

    // Takes in what the log has received since the last call.
    void Sync();

    // The line shown in that row; null when it is no longer kept.
    const LogLine* Line(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    static const QColor& WarningColour();
    static const QColor& ErrorColour();

private:
    const LiveLog& m_log;
    bool m_flagged = false;
    std::uint64_t m_first = 0; // line number of row 0
    int m_rows = 0;
    std::uint64_t m_revision = 0;
};

} // namespace progress
