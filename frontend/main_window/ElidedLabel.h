#pragma once

#include <QLabel>

class QFontMetrics;

// A label in a fixed place that shows its whole text when it fits, and else
// as much of it as fits followed by "…": cut after a word, or in the middle
// for a file name. It is cut again whenever the label's width or font
// changes. text() stays whole, for screen readers and the tooltip: one
// shortened shows the whole text, then the label's own tooltip (unless that
// holds the whole text already).
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    enum class Cut { AfterWord, Middle };

    explicit ElidedLabel(QWidget* parent, Cut cut = Cut::AfterWord);

    // The text as it is drawn now.
    QString ShownText() const;
    // The tooltip as it shows now.
    QString ShownToolTip() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int TextWidth() const;

    Cut m_cut;
};

// `text` whole when it fits `width`, else its longest start that ends
// before a space and fits with "…" after it; a first word too long for that
// is cut within.
QString ElideAfterWord(const QString& text, const QFontMetrics& metrics, int width);
