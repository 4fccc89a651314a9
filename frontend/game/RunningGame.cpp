#include "RunningGame.h"

#include "FileStatus.h"
#include "LoopbackUdp.h"
#include "MapEntry.h"
#include "Process.h"
#include "RemoteConsole.h"
#include "TextFile.h"

#include <QSocketNotifier>

#include <algorithm>

namespace game {
namespace {

// A notifier may be the sender of the signal being served: it goes later,
// and hears nothing more meanwhile.
void Dispose(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

QString Text(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

struct RunningGame::Game {
    long pid = 0;
    int port = 0;              // 0: started without the remote console
    std::string password;
    std::string passwordFile;  // the file it read its password from, while it is this game's; else empty
    std::string launch;        // its launch line without the map and the remote-console settings
    int endDescriptor = -1;
    std::unique_ptr<QSocketNotifier> end;

    ~Game()
    {
        Dispose(end);
        platform::CloseProcessEndDescriptor(endDescriptor);
    }
};

struct RunningGame::Reload {
    ~Reload() { Dispose(readable); }

    Game* game = nullptr;
    platform::LoopbackUdp socket;
    std::unique_ptr<QSocketNotifier> readable;
    // What Play asked for last while the game was asked.
    build::CommandContext context;
    std::string map;
    std::string launch;

    bool listened = false;       // the game's port was held by our user when a question was due
    bool devmapSent = false;     // the game answered: "devmap" went
    int nextProbe = 1;
    int firstAfterDevmap = 0;    // the first probe sent after the last "devmap"
    bool devmapAnswered = false; // its output has begun
    bool devmapLost = false;     // a probe after it was answered first: the game dropped it
    bool again = false;          // Play came after "devmap" went: once loaded, the map is loaded again
    std::chrono::steady_clock::time_point devmapTime;
};

struct RunningGame::Next {
    build::CommandContext context;
    std::string launch;
};

RunningGame::RunningGame(QObject* parent)
    : QObject(parent)
{
    m_answerLimit.setSingleShot(true);
    // A coarse timer may fire 5% early: a game is given all its time.
    m_answerLimit.setTimerType(Qt::PreciseTimer);
    connect(&m_answerLimit, &QTimer::timeout, this, [this] {
        if (!m_reload)
            return;
        GiveUpReload(m_reload->devmapSent ? QStringLiteral("The running game didn't load the map in time")
                     : m_reload->listened ? QStringLiteral("The running game didn't answer")
                                          : QStringLiteral("The running game doesn't listen"));
    });
    m_askAgain.setInterval(static_cast<int>(kAskAgain.count()));
    connect(&m_askAgain, &QTimer::timeout, this, &RunningGame::AskAgain);
    m_endLimit.setSingleShot(true);
    m_endLimit.setInterval(static_cast<int>(kEndTime.count()));
    connect(&m_endLimit, &QTimer::timeout, this, &RunningGame::KillLeftGames);
    m_endPoll.setInterval(500);
    connect(&m_endPoll, &QTimer::timeout, this, &RunningGame::LookForEnds);
}

RunningGame::~RunningGame()
{
    m_reload.reset();
    for (const std::unique_ptr<Game>& game : m_games)
        RemovePasswordFile(*game);
}

long RunningGame::Pid() const
{
    return m_current ? m_current->pid : 0;
}

int RunningGame::Port() const
{
    return m_current ? m_current->port : 0;
}

build::GameRemoteConsole RunningGame::LaunchSettings() const
{
    return build::GameRemoteConsole{platform::FreeUdpPort(), kPasswordFileName};
}

std::optional<build::BuildError> RunningGame::Play(const build::CommandContext& context)
{
    build::CommandContext plain = context;
    plain.gameRemoteConsole.reset();
    const build::Result<std::string> line = build::PlayCommandLine(plain);
    if (!line)
        return line.error();
    if (line->empty())
        return std::nullopt;
    const build::Result<std::string> map = build::MapName(context.window.entry, context.separator);
    if (!map)
        return map.error();
    const std::string launch(LaunchWithoutMap(*line));
    if (m_next) {
        // The games before are being ended: the one that follows plays
        // what was asked for last.
        m_next->context = context;
        m_next->launch = launch;
        return std::nullopt;
    }
    if (m_reload) {
        // The game is being asked already: it loads the map asked for last,
        // once more when it was asked for after "devmap" went (the map's
        // file may have changed since).
        if (m_reload->launch == launch) {
            m_reload->context = context;
            m_reload->map = *map;
            m_reload->again = m_reload->devmapSent;
            return std::nullopt;
        }
        StopReload();
    }
    // A game that has just gone is not asked.
    LookForEnds();
    if (m_next)
        return std::nullopt;
    if (m_current && m_current->port != 0 && m_current->launch == launch)
        return BeginReload(context, *map);
    if (!m_games.empty()) {
        // Another mod, game or options, or a game without the remote
        // console: the game is one.
        EndGamesThenStart(context, launch);
        return std::nullopt;
    }
    return StartGame(context, launch);
}

std::optional<build::BuildError> RunningGame::BeginReload(const build::CommandContext& context, const std::string& map)
{
    Game& game = *m_current;
    auto reload = std::make_unique<Reload>();
    if (reload->socket.Open(game.port) != 0) {
        emit Status(QStringLiteral("The running game can't be reached: it is ended and ") + Text(map) +
                    QStringLiteral(" starts in a new game"));
        EndGamesThenStart(context, game.launch);
        return std::nullopt;
    }
    reload->game = &game;
    reload->context = context;
    reload->map = map;
    reload->launch = game.launch;
    reload->readable = std::make_unique<QSocketNotifier>(reload->socket.Descriptor(), QSocketNotifier::Read);
    connect(reload->readable.get(), &QSocketNotifier::activated, this, &RunningGame::ReadReplies);
    m_reload = std::move(reload);
    m_answerLimit.start(static_cast<int>(kAnswerTime.count()));
    m_askAgain.start();
    AskAgain();
    return std::nullopt;
}

bool RunningGame::SendToGame(const std::string& datagram)
{
    // The password goes only to a port that our own user's program holds:
    // one that nothing holds means the game is not listening (yet), and one
    // that another user's program took must never hear it.
    const std::optional<platform::PortHolders> holders = platform::UdpPortHolders(m_reload->game->port);
    if (!holders || *holders == platform::PortHolders::None) {
        if (m_reload->devmapSent)
            GiveUpReload(QStringLiteral("The running game doesn't listen any more"));
        return false; // else: still starting, perhaps; asked again later
    }
    if (*holders != platform::PortHolders::OurUser) {
        GiveUpReload(QStringLiteral("The running game's port is held by another user"));
        return false;
    }
    m_reload->listened = true;
    if (m_reload->socket.Send(datagram) != 0) {
        GiveUpReload(QStringLiteral("The running game can't be reached"));
        return false;
    }
    return true;
}

void RunningGame::AskAgain()
{
    if (!m_reload || !m_reload->game)
        return;
    Reload& reload = *m_reload;
    if (reload.devmapSent && reload.devmapLost) {
        // Until one gets through: a question alone would take the room the
        // engine leaves for the next command.
        if (SendToGame(RconPacket(reload.game->password, DevmapCommand(reload.map)))) {
            m_reload->firstAfterDevmap = m_reload->nextProbe;
            m_reload->devmapTime = std::chrono::steady_clock::now();
        }
        return;
    }
    if (reload.devmapSent && std::chrono::steady_clock::now() - reload.devmapTime < kLoadQuiet)
        return;
    if (SendToGame(RconPacket(reload.game->password, ProbeCommand(reload.nextProbe))))
        ++m_reload->nextProbe;
}

void RunningGame::SendDevmap()
{
    Reload& reload = *m_reload;
    reload.devmapSent = true;
    reload.devmapAnswered = false;
    reload.devmapLost = false;
    reload.again = false;
    reload.devmapTime = std::chrono::steady_clock::now();
    if (!SendToGame(RconPacket(reload.game->password, DevmapCommand(reload.map))))
        return;
    m_reload->firstAfterDevmap = m_reload->nextProbe;
    m_answerLimit.start(static_cast<int>(kLoadTime.count()));
}

void RunningGame::ReadReplies()
{
    while (m_reload) {
        int error = 0;
        const std::optional<platform::LoopbackUdp::Datagram> datagram = m_reload->socket.Receive(error);
        if (!datagram) {
            // Refused: nothing listens on the port any more.
            if (error != 0)
                GiveUpReload(QStringLiteral("The running game didn't answer"));
            return;
        }
        if (datagram->address != platform::kLoopbackAddress || !m_reload->game ||
            datagram->port != m_reload->game->port)
            continue;
        const std::optional<std::string_view> text = ReplyText(datagram->bytes);
        if (!text)
            continue;
        if (Refusal(*text)) {
            GiveUpReload(QStringLiteral("The running game refused the remote console"));
            return;
        }
        Reload& reload = *m_reload;
        if (!reload.devmapSent) {
            // The game is there and takes the password.
            SendDevmap();
            continue;
        }
        const std::optional<int> probe = ProbeNumber(*text);
        if (!probe) {
            // The output of "devmap", in one datagram or more.
            reload.devmapAnswered = true;
            reload.devmapLost = false;
            continue;
        }
        if (*probe < reload.firstAfterDevmap)
            continue; // asked before "devmap" went
        if (!reload.devmapAnswered) {
            // The game ran the question that followed "devmap" and printed
            // nothing for "devmap": it dropped it.
            reload.devmapLost = true;
            AskAgain();
            continue;
        }
        // Everything "devmap" printed came before: the map is loaded.
        if (reload.again) {
            SendDevmap();
            continue;
        }
        const QString map = Text(reload.map);
        StopReload();
        emit Status(map + QStringLiteral(" reloaded in the running game"));
        return;
    }
}

void RunningGame::StopReload()
{
    m_answerLimit.stop();
    m_askAgain.stop();
    m_reload.reset();
}

void RunningGame::GiveUpReload(const QString& why)
{
    if (!m_reload)
        return;
    const build::CommandContext context = m_reload->context;
    const std::string launch = m_reload->launch;
    const QString map = Text(m_reload->map);
    StopReload();
    if (m_games.empty()) {
        emit Status(why + QStringLiteral(": ") + map + QStringLiteral(" starts in a new game"));
        if (const std::optional<build::BuildError> failed = StartGame(context, launch))
            emit Status(QStringLiteral("The game did not start: ") + Text(failed->description));
        return;
    }
    emit Status(why + QStringLiteral(": it is ended and ") + map + QStringLiteral(" starts in a new game"));
    EndGamesThenStart(context, launch);
}

void RunningGame::EndGamesThenStart(const build::CommandContext& context, const std::string& launch)
{
    m_next = std::make_unique<Next>(Next{context, launch});
    m_killed = false;
    m_current = nullptr;
    for (const std::unique_ptr<Game>& game : m_games)
        platform::AskProcessGroupToEnd(game->pid);
    m_endLimit.start();
    if (!m_endPoll.isActive())
        m_endPoll.start();
}

void RunningGame::KillLeftGames()
{
    if (m_killed) {
        // Killed and not gone (stuck in the system): what can't run any
        // more reads no file, and the next game starts.
        StartNext();
        return;
    }
    m_killed = true;
    for (const std::unique_ptr<Game>& game : m_games)
        platform::KillProcessGroup(game->pid);
    m_endLimit.start();
}

void RunningGame::StartNext()
{
    if (!m_next)
        return;
    m_endLimit.stop();
    const std::unique_ptr<Next> next = std::move(m_next);
    if (const std::optional<build::BuildError> failed = StartGame(next->context, next->launch))
        emit Status(QStringLiteral("The game did not start: ") + Text(failed->description));
}

std::optional<build::BuildError> RunningGame::StartGame(const build::CommandContext& context,
                                                        const std::string& launch)
{
    build::CommandContext started = context;
    started.gameRemoteConsole.reset();
    const build::Result<std::string> plain = build::PlayCommandLine(started);
    if (!plain)
        return plain.error();
    if (plain->empty())
        return std::nullopt;

    auto game = std::make_unique<Game>();
    game->launch = launch;
    const LaunchFolders folders = FoldersOfLaunch(platform::SplitCommandLine(*plain));
    const std::string file = folders.basePath + "/" + folders.game + "/" + kPasswordFileName;
    const std::optional<build::GameRemoteConsole>& wanted = context.gameRemoteConsole;
    const int port = wanted && platform::UdpPortFree(wanted->port) ? wanted->port : platform::FreeUdpPort();
    const std::optional<std::string> password = NewPassword();
    std::string problem;
    if (!password)
        problem = "no password could be made";
    else if (port == 0)
        problem = "no free UDP port was found";
    else if (const platform::WriteResult written =
                 platform::WritePrivateFileAtomically(file, PasswordFileText(*password));
             !written.ok)
        problem = written.errorText + ": " + file;
    if (problem.empty()) {
        game->port = port;
        game->password = *password;
        game->passwordFile = file;
        // An earlier game of the same folder read its own at its start.
        for (const std::unique_ptr<Game>& earlier : m_games) {
            if (earlier->passwordFile == file)
                earlier->passwordFile.clear();
        }
        started.gameRemoteConsole = build::GameRemoteConsole{port, kPasswordFileName};
    } else if (!m_toldNoFile) {
        m_toldNoFile = true;
        emit Status(QStringLiteral("The game starts without map reloads: ") + Text(problem));
    }

    const build::Result<std::string> line = build::PlayCommandLine(started);
    if (!line) {
        RemovePasswordFile(*game);
        return line.error();
    }
    const platform::ChildStart child = platform::StartChildInOwnSession(platform::SplitCommandLine(*line));
    if (!child.status.ok) {
        RemovePasswordFile(*game);
        return build::BuildError{child.status.errorNumber, child.status.errorText};
    }
    game->pid = child.pid;
    WatchEnd(*game);
    m_current = game.get();
    m_games.push_back(std::move(game));
    return std::nullopt;
}

void RunningGame::WatchEnd(Game& game)
{
    // The end is heard at once where the system tells of it; the timer
    // looks for it in any case.
    game.endDescriptor = platform::ProcessEndDescriptor(game.pid);
    if (game.endDescriptor >= 0) {
        game.end = std::make_unique<QSocketNotifier>(game.endDescriptor, QSocketNotifier::Read);
        QSocketNotifier* notifier = game.end.get();
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            QMetaObject::invokeMethod(this, &RunningGame::LookForEnds, Qt::QueuedConnection);
        });
    }
    if (!m_endPoll.isActive())
        m_endPoll.start();
}

void RunningGame::LookForEnds()
{
    std::vector<Game*> ended;
    for (const std::unique_ptr<Game>& game : m_games) {
        if (platform::ChildEnded(game->pid))
            ended.push_back(game.get());
    }
    for (Game* game : ended)
        Ended(*game);
    if (m_games.empty()) {
        m_endPoll.stop();
        StartNext();
    }
}

void RunningGame::Ended(Game& game)
{
    RemovePasswordFile(game);
    if (m_current == &game)
        m_current = nullptr;
    const bool asked = m_reload && m_reload->game == &game;
    if (asked)
        m_reload->game = nullptr;
    std::erase_if(m_games, [&game](const std::unique_ptr<Game>& g) { return g.get() == &game; });
    if (asked)
        GiveUpReload(QStringLiteral("The running game ended"));
}

void RunningGame::RemovePasswordFile(Game& game)
{
    if (game.passwordFile.empty())
        return;
    platform::RemoveFile(game.passwordFile);
    game.passwordFile.clear();
}

} // namespace game
