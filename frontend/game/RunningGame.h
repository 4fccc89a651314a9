#pragma once

#include "BuildCommands.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game {

// The game the main window starts, kept track of, and told to load a map
// again instead of a second game being started.
//
// Play starts the game as a child of ours in a session of its own, with
// "+set net_port N +exec orvane-rcon.cfg" on its launch line: N a UDP port
// free at that moment, the file (in the folder the game reads,
// <fs_basepath>/<fs_game>, made with mode 0600 and renamed into place)
// setting a fresh 128-bit remote-console password. The password is kept in
// memory and in that file alone, never on a command line; the file goes
// when the game ends or this object does. The game goes on when Orvane
// ends.
//
// A later Play while that game runs (on the same launch line but for its
// map) sends it "devmap <map>" through the remote console, to 127.0.0.1:N
// and nowhere else, and says "<map> reloaded in the running game". First
// comes a harmless command, whose reply shows the game is there and takes
// the password; only a game whose port is held by our own user gets it.
// Without a reply within kAnswerTime, with "Bad rconpassword." or "No
// rconpassword set on the server.", or when the port is held by another
// user, a new game starts. A game started on another launch line (another
// mod, game or options) is ended (SIGTERM) before a new one starts: the
// game is one. A game Orvane did not start is never sent anything.
// The window never waits: replies and the game's end come through the event
// loop.
class RunningGame : public QObject {
    Q_OBJECT

public:
    explicit RunningGame(QObject* parent = nullptr);
    // The password files go; the games go on.
    ~RunningGame() override;

    // What a window build's batch file puts on its game line: a port free
    // now and the password file's name. Play starts the game with that
    // port while it is still free.
    build::GameRemoteConsole LaunchSettings() const;

    // Plays the context's map (see above). The error, for a message box:
    // the launch line can't be made, or the game could not start now. When
    // the password file can't be written the game starts without the two
    // settings, as it always did, and Status says so once. What happens
    // after a reload that got no answer goes to Status.
    std::optional<build::BuildError> Play(const build::CommandContext& context);

    // The game that Play reaches runs.
    bool Running() const { return m_current != nullptr; }
    // Its pid (also its session's id) and remote-console port; 0 when none.
    long Pid() const;
    int Port() const;
    // A reload waits for the game's answer.
    bool Waiting() const { return m_reload != nullptr; }

    // How long the game has to answer.
    static constexpr std::chrono::milliseconds kAnswerTime{1000};

signals:
    // For the main window's status line.
    void Status(const QString& text);

private:
    struct Game;
    struct Reload;

    std::optional<build::BuildError> StartGame(const build::CommandContext& context, const std::string& launch);
    std::optional<build::BuildError> BeginReload(const build::CommandContext& context, const std::string& map);
    void ReadReplies();
    // The reload came to nothing: a new game starts, and Status says why.
    void GiveUpReload(const QString& why);
    void WatchEnd(Game& game);
    void LookForEnds();
    void Ended(Game& game);
    void RemovePasswordFile(Game& game);

    std::vector<std::unique_ptr<Game>> m_games; // every game started here that has not ended
    Game* m_current = nullptr;                   // the one Play reaches
    std::unique_ptr<Reload> m_reload;
    QTimer m_answerLimit;
    QTimer m_endPoll; // for games whose end the system can't tell at once
    bool m_toldNoFile = false;
};

} // namespace game
