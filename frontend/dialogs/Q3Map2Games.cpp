/*
 * Runs the chosen executable with its help options, sends the output to a temporary file and polls
 * a timer until the program ends, then parses the file. Answers are kept in a table shared by all
 * objects of the class, so a second question about an unchanged file starts nothing. Every path
 * ends in Answer, which stores the result and emits the signal. At most one program runs per
 * object, since a new question first ends the old one.
 */
#include "Q3Map2Games.h"

#include "GameFolders.h"
#include "Process.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <thread>

namespace {

// What the executables of this run said, by their cache key.
struct Known {
    QStringList games;
    bool fromProgram = false;
};
QHash<QString, Known>& Answers()
{
    static QHash<QString, Known> answers;
    return answers;
}

QStringList Fallback()
{
    QStringList games;
    for (const std::string& game : dialogs::KnownQ3Map2Games())
        games << QString::fromStdString(game);
    return games;
}

// Size and both times are part of the key, so an executable replaced at the same path is asked
// again.
QString KeyOf(const QFileInfo& file)
{
    return file.absoluteFilePath() + QLatin1Char('\n') + QString::number(file.size()) + QLatin1Char('\n') +
           QString::number(file.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n') +
           QString::number(file.metadataChangeTime().toMSecsSinceEpoch());
}

// The help is a few kilobytes; a program that writes more is not Q3Map2.
constexpr qint64 kMostOutput = 256 * 1024;

} // namespace

Q3Map2Games::Q3Map2Games(QObject* parent)
    : QObject(parent)
    , m_games(Fallback())
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &Q3Map2Games::Poll);
}

Q3Map2Games::~Q3Map2Games()
{
    EndRunning();
}

// Called before each new question and on destruction. The wait blocks the calling thread, though
// for two seconds at most.
void Q3Map2Games::EndRunning()
{
    m_poll.stop();
    if (m_pid <= 0)
        return;
    if (!platform::ChildEnded(m_pid)) {
        platform::KillProcessGroup(m_pid);
        // Killed, it ends at once; it is reaped here so no zombie is left.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!platform::ChildEnded(m_pid) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_pid = 0;
}

void Q3Map2Games::Read(const QString& q3map2)
{
    EndRunning();
    m_asked = q3map2;
    const QFileInfo file(q3map2);
    if (q3map2.isEmpty() || !file.isFile() || !file.isExecutable() || !m_folder.isValid()) {
        // Nothing to ask: the known games, without keeping an answer.
        QTimer::singleShot(0, this, [this, asked = m_asked] {
            if (asked == m_asked)
                Answer(Fallback(), false);
        });
        return;
    }
    m_key = KeyOf(file);
    const auto known = Answers().constFind(m_key);
    if (known != Answers().constEnd()) {
        QTimer::singleShot(0, this, [this, asked = m_asked, answer = *known] {
            if (asked == m_asked)
                Answer(answer.games, answer.fromProgram);
        });
        return;
    }
    m_output = m_folder.filePath(QStringLiteral("help.txt"));
    const platform::ChildStart started = platform::StartChildInOwnGroup(
        {file.absoluteFilePath().toStdString(), "-help", "-game"}, {}, m_output.toStdString());
    if (!started.status.ok) {
        // A failed start is kept as well, so it isn't tried again until the file changes.
        Answers().insert(m_key, Known{Fallback(), false});
        QTimer::singleShot(0, this, [this, asked = m_asked] {
            if (asked == m_asked)
                Answer(Fallback(), false);
        });
        return;
    }
    m_pid = started.pid;
    m_killed = false;
    m_deadline = std::chrono::steady_clock::now() + kLimit;
    m_poll.start();
}

void Q3Map2Games::Poll()
{
    if (m_pid <= 0) {
        m_poll.stop();
        return;
    }
    if (!platform::ChildEnded(m_pid)) {
        // Past the deadline the group is killed once; polling goes on until the child is seen to
        // have ended.
        if (!m_killed && std::chrono::steady_clock::now() >= m_deadline) {
            platform::KillProcessGroup(m_pid);
            m_killed = true;
        }
        return;
    }
    // Cleared before Answer, whose listeners may call Read: EndRunning would otherwise act on a
    // process id that is no longer ours.
    m_pid = 0;
    m_poll.stop();
    QStringList games;
    if (!m_killed) {
        QFile out(m_output);
        if (out.open(QIODevice::ReadOnly)) {
            // Anything past the limit is left unread.
            const QByteArray text = out.read(kMostOutput);
            for (const std::string& game : dialogs::ParseQ3Map2Games(std::string_view(text.constData(), size_t(text.size()))))
                games << QString::fromStdString(game);
        }
    }
    QFile::remove(m_output);
    const Known answer = games.isEmpty() ? Known{Fallback(), false} : Known{games, true};
    // One that ran out of time may answer another time.
    if (!m_killed)
        Answers().insert(m_key, answer);
    Answer(answer.games, answer.fromProgram);
}

void Q3Map2Games::Answer(const QStringList& games, bool fromProgram)
{
    // Both fields are set before the signal, because a listener may read Games() while handling
    // it.
    m_games = games;
    m_fromProgram = fromProgram;
    emit Listed(m_asked, games, fromProgram);
}
