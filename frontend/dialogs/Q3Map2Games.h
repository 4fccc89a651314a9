#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

// The games a Q3Map2 executable names in "q3map2 -help -game", read once
// per executable (while its file stays as it is) and kept for the rest of
// the run. The program runs beside the window, never blocking it, for at
// most kLimit; one that can't be started, says nothing usable or takes
// longer gives the games of Q3Map2 2.5.17 (dialogs::KnownQ3Map2Games).
class Q3Map2Games : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLimit{5000};

    explicit Q3Map2Games(QObject* parent = nullptr);
    ~Q3Map2Games() override;
    Q3Map2Games(const Q3Map2Games&) = delete;
    Q3Map2Games& operator=(const Q3Map2Games&) = delete;

    // Asks for the games of the executable at `q3map2`; Listed follows, at
    // once for one read before. A newer question replaces one still open.
    void Read(const QString& q3map2);

    // The games of the last answer, or the known ones before any.
    QStringList Games() const { return m_games; }
    // True when the last answer came from the executable itself.
    bool FromProgram() const { return m_fromProgram; }

signals:
    // The games `q3map2` names (fromProgram) or the known ones.
    void Listed(const QString& q3map2, const QStringList& games, bool fromProgram);

private:
    void Poll();
    void Answer(const QStringList& games, bool fromProgram);
    void EndRunning();

    QTemporaryDir m_folder;
    QTimer m_poll;
    QString m_asked;   // the executable asked about
    QString m_key;     // its cache key: path, size and change time
    QString m_output;  // the file its output goes to
    long m_pid = 0;    // the running program, 0 when none
    std::chrono::steady_clock::time_point m_deadline;
    bool m_killed = false;
    QStringList m_games;
    bool m_fromProgram = false;
};
