#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches one map file for an editor's saves: written in place, or a new
// file renamed over it (the watch follows the name, not the old file).
// Several writes within kQuietMs count as one save, told once the file has
// been quiet that long, and only when its content may have changed (its
// inode, size or modification time differ from the last save told), so the
// build's own files appearing beside it tell nothing.
class MapFileWatch : public QObject {
    Q_OBJECT

public:
    explicit MapFileWatch(QObject* parent = nullptr);

    // Watches this file from now on; an empty path watches nothing.
    void Watch(const QString& file);
    const QString& File() const { return m_file; }

    static constexpr int kQuietMs = 1000;

signals:
    void Saved(const QString& file);

private:
    void Stir();
    void Quiet();
    void Arm();
    QString Stamp() const;

    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
    QString m_file;
    QString m_stamp; // of the file when watched or last told
};
