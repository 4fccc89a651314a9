#pragma once

#include "DirOptionsChecks.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Directory Options dialog: the game executable (whose folder becomes
// GameDir), the Q3Map2 and optional BSPC executables and the optional game
// name. Each opening loads the stored settings; Save stores all five values
// only when every check passes, Cancel, Esc and the close box store nothing.
// Shown modally with exec().
class frmDirOptions : public QDialog {
    Q_OBJECT

public:
    explicit frmDirOptions(QWidget* owner = nullptr);

private:
    void Form_Load();
    void Browse(QLineEdit* box, const QString& title, const QString& filter);
    void cmdSave_Click();
    QLineEdit* Box(dialogs::DirOptionsBox which) const;

    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtQ3Dir;
    QPushButton* cmdGetDirQ3;
    QLabel* Label2;
    QLineEdit* txtQ3Map2;
    QPushButton* cmdGetQ3MapDir;
    QLabel* Label4;
    QLineEdit* txtBSPC;
    QPushButton* cmdBSPC;
    QLabel* Label3;
    QLineEdit* txtGame;
    QPushButton* cmdSave;
    QPushButton* cmdCancel;
};
