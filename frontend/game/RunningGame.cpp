#include "RunningGame.h"

#include "LoopbackUdp.h"
#include "MapEntry.h"
#include "Process.h"
#include "RemoteConsole.h"
#include "TextFile.h"

#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <unistd.h>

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
        if (endDescriptor >= 0)
            ::close(endDescriptor);
    }
};

struct RunningGame::Reload {
    explicit Reload(int port) : replies(port) {}
    ~Reload() { Dispose(readable); }

    Game* game = nullptr;
    platform::LoopbackUdp socket;
    std::unique_ptr<QSocketNotifier> readable;
    RconReplies replies;
    // What Play asked for last while the game was asked.
    build::CommandContext context;
    std::string map;
    std::string launch;
};

RunningGame::RunningGame(QObject* parent)
    : QObject(parent)
{
    m_answerLimit.setSingleShot(true);
    m_answerLimit.setInterval(static_cast<int>(kAnswerTime.count()));
    connect(&m_answerLimit, &QTimer::timeout, this,
            [this] { GiveUpReload(QStringLiteral("The running game didn't answer")); });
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
    if (m_reload) {
        // The game is being asked already: when it answers it loads the
        // map asked for last.
        if (m_reload->launch == launch) {
            m_reload->context = context;
            m_reload->map = *map;
            return std::nullopt;
        }
        m_answerLimit.stop();
        m_reload.reset();
    }
    // A game that has just gone is not asked.
    LookForEnds();
    if (m_current && m_current->port != 0 && m_current->launch == launch)
        return BeginReload(context, *map);
    return StartGame(context, launch);
}

std::optional<build::BuildError> RunningGame::BeginReload(const build::CommandContext& context, const std::string& map)
{
    Game& game = *m_current;
    // The password goes only to a port that our own user's program holds:
    // one that nothing holds means the game is not listening (yet), and one
    // that another user's program took must never hear it.
    const std::optional<std::vector<unsigned>> owners = platform::UdpPortOwners(game.port);
    const bool ours = owners && !owners->empty() &&
                      std::all_of(owners->begin(), owners->end(), [](unsigned uid) { return uid == ::getuid(); });
    QString why;
    auto reload = std::make_unique<Reload>(game.port);
    if (!ours)
        why = owners && !owners->empty() ? QStringLiteral("The running game's port is held by another user")
                                         : QStringLiteral("The running game doesn't listen");
    else if (reload->socket.Open(game.port) != 0 ||
             reload->socket.Send(RconPacket(game.password, kProbeCommand)) != 0)
        why = QStringLiteral("The running game can't be reached");
    if (!why.isEmpty()) {
        emit Status(why + QStringLiteral(": ") + Text(map) + QStringLiteral(" starts in a new game"));
        return StartGame(context, game.launch);
    }
    reload->game = &game;
    reload->context = context;
    reload->map = map;
    reload->launch = game.launch;
    reload->readable = std::make_unique<QSocketNotifier>(reload->socket.Descriptor(), QSocketNotifier::Read);
    connect(reload->readable.get(), &QSocketNotifier::activated, this, &RunningGame::ReadReplies);
    m_reload = std::move(reload);
    m_answerLimit.start();
    return std::nullopt;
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
        if (!m_reload->replies.Take(datagram->bytes, datagram->address, datagram->port))
            continue;
        if (m_reload->replies.State() == RconState::Refused) {
            GiveUpReload(QStringLiteral("The running game refused the remote console"));
            return;
        }
        if (m_reload->socket.Send(RconPacket(m_reload->game->password, DevmapCommand(m_reload->map))) != 0) {
            GiveUpReload(QStringLiteral("The running game can't be reached"));
            return;
        }
        m_answerLimit.stop();
        const QString map = Text(m_reload->map);
        m_reload.reset();
        emit Status(map + QStringLiteral(" reloaded in the running game"));
        return;
    }
}

void RunningGame::GiveUpReload(const QString& why)
{
    if (!m_reload)
        return;
    m_answerLimit.stop();
    const std::unique_ptr<Reload> reload = std::move(m_reload);
    emit Status(why + QStringLiteral(": ") + Text(reload->map) + QStringLiteral(" starts in a new game"));
    if (const std::optional<build::BuildError> failed = StartGame(reload->context, reload->launch))
        emit Status(QStringLiteral("The game did not start: ") + Text(failed->description));
}

std::optional<build::BuildError> RunningGame::StartGame(const build::CommandContext& context,
                                                        const std::string& launch)
{
    if (m_current && m_current->launch != launch) {
        // Another mod, game or options: the game is one, and can't load the
        // map on the line it was started with.
        platform::SignalProcessGroup(m_current->pid, SIGTERM);
        m_current = nullptr;
    }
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
    if (m_games.empty())
        m_endPoll.stop();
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
    ::unlink(game.passwordFile.c_str());
    game.passwordFile.clear();
}

} // namespace game
