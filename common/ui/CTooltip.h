#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class QLabel;
class QWidget;

// A tooltip with an optional bold title above a text of one or several
// lines, shown while the mouse pointer rests over one control. Setting a
// property only stores it; the next Create builds the tip from the settings.
// The tip window belongs to the control, so it also goes when the control
// is destroyed; destroying the object removes its tip.
class CTooltip : public QObject {
    Q_OBJECT

public:
    // System colour values: the top bit names a system colour by the index
    // in the low byte; any other value is a colour 0x00BBGGRR.
    static constexpr std::uint32_t kSystemForeColor = 0x80000017u; // COLOR_INFOTEXT
    static constexpr std::uint32_t kSystemBackColor = 0x80000018u; // COLOR_INFOBK

    CTooltip();
    ~CTooltip() override;

    // The control the tip belongs to; null means none.
    QWidget* HwndParentControl() const;
    void SetHwndParentControl(QWidget* lHwnd);

    // 1: balloon-shaped tip; any other value: rectangular tip.
    std::int32_t Style() const { return m_style; }
    void SetStyle(std::int32_t lngToolTipStyle) { m_style = lngToolTipStyle; }

    // True: the tip is centred below the control instead of at the pointer.
    bool Centered() const { return m_centered; }
    void SetCentered(bool blnCentered) { m_centered = blnCentered; }

    // Text colour; only a red-green-blue value changes the tip.
    std::uint32_t ForeColor() const { return m_foreColor; }
    void SetForeColor(std::uint32_t lngForeColor) { m_foreColor = lngForeColor; }

    // Background colour; only a red-green-blue value changes the tip.
    std::uint32_t BackColor() const { return m_backColor; }
    void SetBackColor(std::uint32_t lngBackColor) { m_backColor = lngBackColor; }

    // Bold title line above the text; empty means no title.
    QString Title() const { return m_title; }
    void SetTitle(const QString& vData) { m_title = vData; }

    // The tip's text.
    QString Text() const { return m_text; }
    void SetText(const QString& strText) { m_text = strText; }

    // True: the text breaks into lines at every CR LF; false: one line.
    bool MultiLine() const { return m_multiLine; }
    void SetMultiLine(bool blnMultiLine) { m_multiLine = blnMultiLine; }

    std::uint32_t SystemToolTipForeColor() const { return kSystemForeColor; }
    std::uint32_t SystemToolTipBackColor() const { return kSystemBackColor; }

    // Makes the tip for the current settings, replacing any earlier one.
    // True when the tip is ready or when there is no control to attach it to
    // (nothing is made then).
    bool Create();

    // The tip window, null while the object has none.
    QWidget* TipWindow() const;

    // The rich text the tip shows; empty while the object has no tip.
    QString ShownHtml() const;

    // The rich text of a tip: the title in bold on its own line, then the
    // text, HTML-escaped, broken at CR LF when multiLine is set and kept on
    // one line otherwise.
    static QString TipHtml(const QString& title, const QString& text, bool multiLine);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DestroyTip();
    void ShowOverInactiveWindow();
    void ShowTip(const QPoint& pointerGlobal);
    void HideTip();

    QPointer<QWidget> m_control;
    std::int32_t m_style = 0;
    bool m_centered = false;
    std::uint32_t m_foreColor = kSystemForeColor;
    std::uint32_t m_backColor = kSystemBackColor;
    QString m_title;
    QString m_text;
    bool m_multiLine = true;

    QPointer<QLabel> m_tip;
    QPointer<QWidget> m_watched; // the control whose events show the tip
    QTimer m_autoPop;
};

namespace ui {

// Puts a new CTooltip into the slot (releasing any object already there),
// sets its control, MultiLine, Text and Title in that order and returns the
// result of its Create.
bool AddTooltip(std::unique_ptr<CTooltip>& slot, QWidget* control, const QString& text,
                const QString& title, bool multiLine);

} // namespace ui
