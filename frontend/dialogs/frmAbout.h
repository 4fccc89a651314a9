#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

// The About box: credits, the version line and a picture that opens the
// maker's web site (the MakerWebSite setting), and below them the folder
// that holds the program's definition and batch files. Ok and Esc close it.
// Shown modally with exec().
class frmAbout : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget* owner = nullptr, const QString& programFolder = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Image1_Click();

    QGroupBox* Frame1;
    QLabel* Label1;
    QLabel* lblVersion;
    QLabel* lblFolder;
    QLabel* Image1;
    QPushButton* cmdOk;
};
