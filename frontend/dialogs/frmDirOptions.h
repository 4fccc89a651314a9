#pragma once

#include "DirOptionsChecks.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Q3Map2Games;

// The Directory Options dialog: the game executable, the game folder
// (GameDir, the executable's folder unless another is given), the base game
// (the game's own data folder in it), the Q3Map2 and optional BSPC
// executables and the optional game of the compiler, offered from the games
// the chosen Q3Map2 names. Each opening loads the stored settings; Save
// stores every value only when every check passes, Cancel, Esc and the
// close box store nothing. Shown modally with exec().
class frmDirOptions : public QDialog {
    Q_OBJECT

public:
    explicit frmDirOptions(QWidget* owner = nullptr);
    ~frmDirOptions() override;

private:
    void Form_Load();
    void Browse(QLineEdit* box, const QString& title, const QString& filter);
    void BrowseGameFolder();
    void GameExeChanged(const QString& text);
    void FillBaseGames();
    void ReadGames();
    void ShowGames(const QString& q3map2, const QStringList& games);
    void CheckGameName();
    void cmdSave_Click();
    QWidget* Box(dialogs::DirOptionsBox which) const;

    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtQ3Dir;
    QPushButton* cmdGetDirQ3;
    QLabel* lblGameDir;
    QLineEdit* txtGameDir;
    QPushButton* cmdGetGameDir;
    QLabel* lblBaseGame;
    QComboBox* cmbBaseGame;
    QLabel* Label2;
    QLineEdit* txtQ3Map2;
    QPushButton* cmdGetQ3MapDir;
    QLabel* Label4;
    QLineEdit* txtBSPC;
    QPushButton* cmdBSPC;
    QLabel* Label3;
    QComboBox* cmbGame;
    QLabel* lblGameWarning;
    QPushButton* cmdSave;
    QPushButton* cmdCancel;

    Q3Map2Games* m_games;
    QTimer* m_baseGamesLater;
    QString m_gameExeFolder; // the folder of the executable's text, which the game folder follows
    QString m_gamesOf;       // the Q3Map2 whose games the list shows
};
