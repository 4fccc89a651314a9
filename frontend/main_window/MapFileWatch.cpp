#include "MapFileWatch.h"

#include "FileStamp.h"

#include <QFileInfo>

MapFileWatch::MapFileWatch(QObject* parent)
    : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &MapFileWatch::Quiet);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { Stir(); });
    // A file renamed over the watched one is a new file: the folder tells
    // of it, and only then is the name watched again.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (Stamp() != m_stamp)
            Stir();
    });
}

void MapFileWatch::Watch(const QString& file)
{
    if (file == m_file)
        return;
    m_quiet.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_file = file;
    if (m_file.isEmpty())
        return;
    m_watcher.addPath(QFileInfo(m_file).absolutePath());
    Arm();
    m_stamp = Stamp();
}

void MapFileWatch::Stir()
{
    Arm();
    m_quiet.start();
}

void MapFileWatch::Quiet()
{
    Arm();
    const QString stamp = Stamp();
    // A file that is gone (between the editor's delete and its rename) is
    // told once it is back.
    if (stamp.isEmpty() || stamp == m_stamp)
        return;
    m_stamp = stamp;
    emit Saved(m_file);
}

void MapFileWatch::Arm()
{
    if (!m_file.isEmpty() && !m_watcher.files().contains(m_file) && QFileInfo::exists(m_file))
        m_watcher.addPath(m_file);
}

QString MapFileWatch::Stamp() const
{
    if (m_file.isEmpty())
        return {};
    return QString::fromStdString(platform::FileStamp(QFileInfo(m_file).filesystemFilePath()));
}
