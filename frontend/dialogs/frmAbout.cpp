/*
 * Builds the window in its constructor from positions in twips, draws the picture in code instead
 * of loading an image, and fills in the version label last. A click on the picture takes another
 * route than the button: the dialog filters the label's events, recognises a left-button release
 * over it and passes the address from the settings to OpenWebSite. The folder line is hidden when
 * the programFolder argument is empty.
 */
#include "frmAbout.h"

#include "General.h"
#include "ProgramVersion.h"
#include "Registry.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

namespace {

// The maker's emblem: a blue disc with a white chevron and an orange spark.
QPixmap MakerPicture(int size)
{
    QPixmap picture(size, size);
    // A new QPixmap holds undefined pixels, so it is cleared first; the corners outside the disc
    // then let the dialog show through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(QPen(QColor(0x10, 0x2a, 0x5c), 1.5));
    painter.setBrush(QColor(0x2f, 0x6f, 0xc8));
    // The outline is centred on the edge, so 0.75 of its 1.5 width falls outside the ellipse; the
    // inset of 1 keeps that within the picture.
    painter.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    QPainterPath chevron;
    chevron.moveTo(s * 0.30, s * 0.25);
    chevron.lineTo(s * 0.62, s * 0.50);
    chevron.lineTo(s * 0.30, s * 0.75);
    painter.setPen(QPen(Qt::white, s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
    // Without this the wide white pen of the chevron would also outline the spark.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf0, 0x9a, 0x2a));
    painter.drawEllipse(QPointF(s * 0.72, s * 0.28), s * 0.09, s * 0.09);
    return picture;
}

} // namespace

frmAbout::frmAbout(QWidget* owner, const QString& programFolder)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFont(ui::ProgramFont());
    // One line taller than the classic box, for the folder in use.
    ui::SetClientSizeTwips(this, 3180, 2010);

    Frame1 = ui::Named<QGroupBox>(this, "Frame1");
    ui::PlaceTwips(Frame1, 60, 60, 3075, 975);

    Label1 = ui::Named<QLabel>(Frame1, "Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(QStringLiteral("Orvane was devised and written by\n"
                                   "Tomas Vell and Ilka Marrow\n"
                                   "of the Kestrova team."));
    ui::PlaceTwips(Label1, 120, 180, 2835, 615);

    lblVersion = ui::Named<QLabel>(this, "lblVersion");
    lblVersion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui::PlaceTwips(lblVersion, 120, 1080, 2985, 195);

    Image1 = ui::Named<QLabel>(this, "Image1");
    ui::PlaceTwips(Image1, 2640, 1260, 480, 480);
    Image1->setPixmap(MakerPicture(ui::TwipsToPixels(480)));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setAccessibleName(QStringLiteral("Maker's web site"));
    // QLabel has no clicked signal, so the dialog watches the label's events instead.
    Image1->installEventFilter(this);

    lblFolder = ui::Named<QLabel>(this, "lblFolder");
    lblFolder->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui::PlaceTwips(lblFolder, 120, 1770, 2985, 195);
    const QString folderLine = QStringLiteral("Files in: ") + programFolder;
    // The text is cut to the label's width, so the label must be placed before this; the tool tip
    // keeps the whole path.
    lblFolder->setText(lblFolder->fontMetrics().elidedText(folderLine, Qt::ElideMiddle, lblFolder->width()));
    lblFolder->setToolTip(programFolder);
    lblFolder->setAccessibleName(folderLine);
    lblFolder->setVisible(!programFolder.isEmpty());

    cmdOk = ui::Named<QPushButton>(this, "cmdOk");
    cmdOk->setText(QStringLiteral("&Ok"));
    ui::PlaceTwips(cmdOk, 1020, 1440, 1215, 255);
    // Esc closes through QDialog itself, like the button.
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);

    Form_Load();
}

void frmAbout::Form_Load()
{
    lblVersion->setText(QString::fromStdString(dialogs::AboutVersionLine()));
}

// Qt delivers the release to the widget that got the press even when the pointer has left it,
// hence the test against the rectangle. A handled click returns true, which ends the event here.
bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click is a press and release of the left button over the picture.
        if (mouse->button() == Qt::LeftButton && Image1->rect().contains(mouse->position().toPoint())) {
            Image1_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::Image1_Click()
{
    ui::OpenWebSite(QString::fromStdString(registry::GetSettingValue("MakerWebSite", "")));
}
