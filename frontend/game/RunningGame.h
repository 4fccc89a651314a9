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
// and nowhere else, and says "<map> reloaded in the running game" once the
// game has loaded it. First comes a harmless command, whose reply shows the
// game is there and takes the password; only a game whose port is held by
// our own user gets it. The engine drops remote commands beyond about ten a
// second from one address (every program of the machine asking it counts),
// and answers nothing while it loads a map: so each question is sent again
// until it is answered, within kAnswerTime, and "devmap" is followed by
// the same harmless command, whose answer tells whether "devmap" was run
// (its output came first) or dropped (it is sent again). Without an answer
// within kAnswerTime (kLoadTime once "devmap" went), with "Bad
// rconpassword." or "No rconpassword set on the server.", or when the port
// is held by another user, the game is ended and a new one starts. A game
// started on another launch line (another mod, game or options), or without
// the remote console, is ended too before a new one starts: the game is
// one. Ended means SIGTERM to its process group, SIGKILL after kEndTime;
// the new game starts once the old one has gone (or kEndTime after
// SIGKILL), so the password file of a game that runs is never rewritten. A
// game Orvane did not start is never sent anything. The window never waits:
// replies and the game's end come through the event loop.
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
    // A reload waits for the game's answer, or a new game for the end of
    // the one before.
    bool Waiting() const { return m_reload != nullptr || m_next != nullptr; }

    // How long the game has to answer the first question.
    static constexpr std::chrono::milliseconds kAnswerTime{5000};
    // How long it has, once "devmap" went, to have loaded the map.
    static constexpr std::chrono::milliseconds kLoadTime{30000};
    // How often an unanswered question is sent again.
    static constexpr std::chrono::milliseconds kAskAgain{100};
    // How long "devmap" gets before the question that follows it.
    static constexpr std::chrono::milliseconds kLoadQuiet{300};
    // How long a game has to end on SIGTERM.
    static constexpr std::chrono::milliseconds kEndTime{3000};

signals:
    // For the main window's status line.
    void Status(const QString& text);

private:
    struct Game;
    struct Reload;
    struct Next;

    std::optional<build::BuildError> StartGame(const build::CommandContext& context, const std::string& launch);
    std::optional<build::BuildError> BeginReload(const build::CommandContext& context, const std::string& map);
    // Sends the next question, or "devmap" again (m_askAgain).
    void AskAgain();
    // Sends the datagram when the game's port is still held by our user
    // alone; else gives up the reload and false.
    bool SendToGame(const std::string& datagram);
    void SendDevmap();
    void ReadReplies();
    void StopReload();
    // The reload came to nothing: the game is ended, a new one starts, and
    // Status says why.
    void GiveUpReload(const QString& why);
    // Ends every game started here; the game of the context starts once
    // they have gone.
    void EndGamesThenStart(const build::CommandContext& context, const std::string& launch);
    void StartNext();
    void KillLeftGames();
    void WatchEnd(Game& game);
    void LookForEnds();
    void Ended(Game& game);
    void RemovePasswordFile(Game& game);

    std::vector<std::unique_ptr<Game>> m_games; // every game started here that has not ended
    Game* m_current = nullptr;                   // the one Play reaches
    std::unique_ptr<Reload> m_reload;
    std::unique_ptr<Next> m_next; // the game that starts once those before have ended
    QTimer m_answerLimit;
    QTimer m_askAgain;
    QTimer m_endLimit;
    bool m_killed = false; // the games before m_next were sent SIGKILL
    QTimer m_endPoll; // for games whose end the system can't tell at once
    bool m_toldNoFile = false;
};

} // namespace game
