/*
 * Exercises tooltips attached to a real push button, from stored settings through creation,
 * display and removal. Each test sets properties on a CTooltip, calls Create to turn them into a
 * tip window, then examines that window, its HTML or its palette. Settings made after Create show
 * only once Create runs again. Most display tests send the tooltip event directly to avoid the
 * hover delay, while one moves the pointer and waits for the toolkit. The window and button are
 * rebuilt around every test, so no tip carries over.
 */
#include "CTooltip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <memory>

namespace {

// The text the tip shows, as plain lines.
QStringList ShownLines(const CTooltip& tip)
{
    // Parsing the HTML and reading it back as plain text undoes escaping and drops tags, so tests
    // compare what a reader would see rather than the exact markup. Empty HTML gives a list
    // holding one empty string, not an empty list.
    QTextDocument doc;
    doc.setHtml(tip.ShownHtml());
    QString text = doc.toPlainText();
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// Delivers the tooltip event synchronously, so a caller can check visibility on the next line. The
// point is the control's middle, (40, 12) for the 80 by 24 test button, given in both local and
// global coordinates.
void Hover(QWidget* control)
{
    const QPoint inside(control->width() / 2, control->height() / 2);
    QHelpEvent event(QEvent::ToolTip, inside, control->mapToGlobal(inside));
    QApplication::sendEvent(control, &event);
}

// Counts by object name among the control's descendants. A window merely scheduled for deletion
// would still be counted, so a result of 0 means it is really gone.
int TipWindows(QWidget* control)
{
    return int(control->findChildren<QWidget*>(QStringLiteral("CTooltipWindow")).size());
}

} // namespace

class CTooltipTest : public QObject {
    Q_OBJECT

private:
    // Owns the button too, through Qt's parent-child link; m_button is only a borrowed pointer.
    std::unique_ptr<QWidget> m_window;
    QPushButton* m_button = nullptr;

private slots:
    // Qt Test runs this before every test function and again for each data row.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(300, 200);
        m_button = new QPushButton(QStringLiteral("Play"), m_window.get());
        m_button->setGeometry(40, 40, 80, 24);
        m_window->show();
    }

    // Destroys the button along with the window. A test's local tips have already been destroyed
    // by then, so normally the tip goes before its control; controlDestroyedFirst covers the
    // opposite order.
    void cleanup() { m_window.reset(); }

    void defaultsAndReadOnlySystemColours()
    {
        CTooltip tip;
        QCOMPARE(tip.HwndParentControl(), nullptr);
        QCOMPARE(tip.Style(), 0);
        QCOMPARE(tip.Centered(), false);
        QCOMPARE(tip.ForeColor(), 0x80000017u);
        QCOMPARE(tip.BackColor(), 0x80000018u);
        QCOMPARE(tip.Title(), QString());
        QCOMPARE(tip.Text(), QString());
        QCOMPARE(tip.MultiLine(), true);

        // Every value here differs from its default above, so a setter that did nothing would be
        // caught.
        tip.SetHwndParentControl(m_button);
        tip.SetStyle(1);
        tip.SetCentered(true);
        tip.SetForeColor(0x00112233u);
        tip.SetBackColor(0x00445566u);
        tip.SetTitle(QStringLiteral("T"));
        tip.SetText(QStringLiteral("X"));
        tip.SetMultiLine(false);
        QCOMPARE(tip.HwndParentControl(), static_cast<QWidget*>(m_button));
        QCOMPARE(tip.Style(), 1);
        QCOMPARE(tip.Centered(), true);
        QCOMPARE(tip.ForeColor(), 0x00112233u);
        QCOMPARE(tip.BackColor(), 0x00445566u);
        QCOMPARE(tip.Title(), QStringLiteral("T"));
        QCOMPARE(tip.Text(), QStringLiteral("X"));
        QCOMPARE(tip.MultiLine(), false);
        // The system colours keep their values even though both of the tip's own colours were
        // changed.
        QCOMPARE(tip.SystemToolTipForeColor(), 0x80000017u);
        QCOMPARE(tip.SystemToolTipBackColor(), 0x80000018u);
        // Setting only stores: nothing exists before Create.
        QCOMPARE(tip.TipWindow(), nullptr);
        QCOMPARE(TipWindows(m_button), 0);
    }

    // Having no control is not an error: Create still returns true, but there is no window and no
    // HTML.
    void createWithoutControlMakesNothing()
    {
        CTooltip tip;
        tip.SetText(QStringLiteral("text"));
        QVERIFY(tip.Create());
        QCOMPARE(tip.TipWindow(), nullptr);
        QCOMPARE(tip.ShownHtml(), QString());
    }

    void createTwiceLeavesOneTipWithTheNewSettings()
    {
        CTooltip tip;
        tip.SetHwndParentControl(m_button);
        tip.SetText(QStringLiteral("first"));
        QVERIFY(tip.Create());
        // QPointer becomes null when the window is deleted, which lets the test see that the
        // second Create destroyed the old tip at once.
        QPointer<QWidget> first = tip.TipWindow();
        QVERIFY(first);
        tip.SetText(QStringLiteral("second"));
        // The new text is stored but the existing tip still shows the old one until Create is
        // called again.
        QCOMPARE(ShownLines(tip), QStringList{QStringLiteral("first")});
        QVERIFY(tip.Create());
        QVERIFY(!first);
        QCOMPARE(TipWindows(m_button), 1);
        QCOMPARE(ShownLines(tip), QStringList{QStringLiteral("second")});
    }

    // The same text, with a CR LF in its middle, is tried with and without a title. Multi-line
    // mode keeps the break as two lines; single-line mode turns the pair into one space. A title
    // adds a line of its own at the top in either mode, and bold markup is expected only then.
    void titleAndLines_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("bold");
        QTest::newRow("multi-line, no title")
            << "" << true << QStringList{"Starts the game", "(uses the options)"} << false;
        QTest::newRow("one line, no title") << "" << false << QStringList{"Starts the game (uses the options)"}
                                            << false;
        QTest::newRow("multi-line with title")
            << "Play" << true << QStringList{"Play", "Starts the game", "(uses the options)"} << true;
        QTest::newRow("one line with title")
            << "Play" << false << QStringList{"Play", "Starts the game (uses the options)"} << true;
    }

    void titleAndLines()
    {
        QFETCH(QString, title);
        QFETCH(bool, multiLine);
        QFETCH(QStringList, lines);
        QFETCH(bool, bold);
        CTooltip tip;
        tip.SetHwndParentControl(m_button);
        tip.SetTitle(title);
        tip.SetText(QStringLiteral("Starts the game\r\n(uses the options)"));
        tip.SetMultiLine(multiLine);
        QVERIFY(tip.Create());
        QCOMPARE(ShownLines(tip), lines);
        QCOMPARE(tip.ShownHtml().contains(QStringLiteral("<b>")), bold);
    }

    // Title and text must be escaped before they become HTML. The doubled space matters as well,
    // since HTML would normally collapse it to one, and the ampersand must not vanish as a
    // shortcut marker.
    void markupAndAmpersandsAreShownAsTyped()
    {
        CTooltip tip;
        tip.SetHwndParentControl(m_button);
        tip.SetTitle(QStringLiteral("<b>&Build"));
        tip.SetText(QStringLiteral("a <i>b</i> & \"c\"  d"));
        QVERIFY(tip.Create());
        QCOMPARE(ShownLines(tip), (QStringList{QStringLiteral("<b>&Build"), QStringLiteral("a <i>b</i> & \"c\"  d")}));
    }

    void showsWhilePointerRestsAndHidesOnLeave()
    {
        CTooltip tip;
        tip.SetHwndParentControl(m_button);
        tip.SetText(QStringLiteral("Creates the batch file"));
        QVERIFY(tip.Create());
        QVERIFY(!tip.TipWindow()->isVisible());
        Hover(m_button);
        QVERIFY(tip.TipWindow()->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(m_button, &leave);
        QVERIFY(!tip.TipWindow()->isVisible());
    }

    void showsOverAnInactiveWindow()
    {
        CTooltip tip;
        tip.SetHwndParentControl(m_button);
        tip.SetTitle(QStringLiteral("Play"));
        tip.SetText(QStringLiteral("Starts the game"));
        QVERIFY(tip.Create());
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        // Activation is asynchronous, so the test waits for it before relying on the button's
        // window being inactive.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!m_window->isActiveWindow());
        // The pointer comes to rest over the control: the toolkit asks for
        // the tip after its usual delay.
        QTest::mouseMove(m_button, m_button->rect().center());
        // Polls, because this tip comes from the toolkit's own timer and not from Hover.
        QTRY_VERIFY(tip.TipWindow()->isVisible());
        QVERIFY(other.isActiveWindow()); // showing the tip took no focus
    }

    // A title alone is not enough to show a tip; Create succeeds, but hovering leaves the window
    // hidden.
    void emptyTextShowsNothing()
    {
        CTooltip tip;
        tip.SetHwndParentControl(m_button);
        tip.SetTitle(QStringLiteral("Only a title"));
        QVERIFY(tip.Create());
        Hover(m_button);
        QVERIFY(!tip.TipWindow()->isVisible());
    }

    void centredTipSitsBelowTheControl()
    {
        CTooltip tip;
        tip.SetHwndParentControl(m_button);
        tip.SetCentered(true);
        tip.SetText(QStringLiteral("centred"));
        QVERIFY(tip.Create());
        Hover(m_button);
        // Mapped to global coordinates, because the tip is a top-level window and its frame
        // geometry is global.
        const QRect control(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
        const QRect shown = tip.TipWindow()->frameGeometry();
        // Loosely: the offscreen platform gives every window a small frame.
        QVERIFY(qAbs(shown.center().x() - control.center().x()) <= 3);
        // QRect's bottom is the last row inside the rectangle, so a tip starting on the very next
        // row passes.
        QVERIFY(shown.top() > control.bottom());
    }

    void coloursAndBalloon()
    {
        CTooltip plain;
        plain.SetHwndParentControl(m_button);
        plain.SetText(QStringLiteral("x"));
        plain.SetForeColor(0x80000005u); // another system colour: left to the system
        QVERIFY(plain.Create());
        QCOMPARE(plain.TipWindow()->palette().color(QPalette::ToolTipText),
                 QToolTip::palette().color(QPalette::ToolTipText));
        QCOMPARE(plain.TipWindow()->palette().color(QPalette::ToolTipBase),
                 QToolTip::palette().color(QPalette::ToolTipBase));
        // An empty mask means a plain rectangular window; style 1 below must set one.
        QVERIFY(plain.TipWindow()->mask().isEmpty());

        CTooltip coloured;
        coloured.SetHwndParentControl(m_button);
        coloured.SetText(QStringLiteral("x"));
        coloured.SetForeColor(0x000000FFu); // 0x00BBGGRR: red
        // The lowest byte is red, here 0, so the expected QColor is (0, 0x80, 0xFF).
        coloured.SetBackColor(0x00FF8000u); // blue 0xFF, green 0x80
        coloured.SetStyle(1);
        QVERIFY(coloured.Create());
        QCOMPARE(coloured.TipWindow()->palette().color(QPalette::ToolTipText), QColor(255, 0, 0));
        QCOMPARE(coloured.TipWindow()->palette().color(QPalette::ToolTipBase), QColor(0, 0x80, 0xFF));
        QVERIFY(!coloured.TipWindow()->mask().isEmpty());
    }

    void destructionRemovesTheTip()
    {
        auto tip = std::make_unique<CTooltip>();
        tip->SetHwndParentControl(m_button);
        tip->SetText(QStringLiteral("x"));
        QVERIFY(tip->Create());
        // Taken before the reset, since the tip object can't be asked for its window afterwards.
        QPointer<QWidget> window = tip->TipWindow();
        tip.reset();
        QVERIFY(!window);
        QCOMPARE(TipWindows(m_button), 0);
        Hover(m_button); // no filter left behind
    }

    void controlDestroyedFirst()
    {
        CTooltip tip;
        tip.SetHwndParentControl(m_button);
        tip.SetText(QStringLiteral("x"));
        QVERIFY(tip.Create());
        // Deleting the button also takes it out of its parent's children, so cleanup won't delete
        // it twice. The tip must then report no control and no window, and a further Create
        // behaves as it does without a control.
        delete m_button;
        m_button = nullptr;
        QCOMPARE(tip.TipWindow(), nullptr);
        QCOMPARE(tip.HwndParentControl(), nullptr);
        QVERIFY(tip.Create());
        QCOMPARE(tip.TipWindow(), nullptr);
    }

    // The caller owns the tip through the slot. A second call on the same control must leave just
    // one window, and a call with a null control still returns true and removes the earlier
    // window.
    void addTooltipFillsAndReplacesTheSlot()
    {
        std::unique_ptr<CTooltip> slot;
        QVERIFY(ui::AddTooltip(slot, m_button, QStringLiteral("Starts Quake3.exe\r\n(Also uses the Quake3 Options)"),
                               QStringLiteral("Play"), true));
        QVERIFY(slot);
        QCOMPARE(slot->HwndParentControl(), static_cast<QWidget*>(m_button));
        QCOMPARE(slot->Title(), QStringLiteral("Play"));
        QCOMPARE(slot->MultiLine(), true);
        QCOMPARE(ShownLines(*slot), (QStringList{"Play", "Starts Quake3.exe", "(Also uses the Quake3 Options)"}));

        QVERIFY(ui::AddTooltip(slot, m_button, QStringLiteral("Build it"), QStringLiteral("Build"), false));
        QCOMPARE(TipWindows(m_button), 1);
        QCOMPARE(slot->MultiLine(), false);
        QCOMPARE(ShownLines(*slot), (QStringList{"Build", "Build it"}));

        QVERIFY(ui::AddTooltip(slot, nullptr, QStringLiteral("x"), QString(), true));
        QCOMPARE(slot->TipWindow(), nullptr);
        QCOMPARE(TipWindows(m_button), 0);
    }
};

// Supplies a main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(CTooltipTest)
#include "CTooltipTest.moc"
