/*
 * Builds the labels, list and bars of the progress windows with their look and behaviour already
 * set, leaving their later texts and values to the caller. The list has to exist, and the item be
 * in it, before AddRowBar() can place a bar in one of its cells.
 */
#include "ProgressWidgets.h"

#include "General.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

namespace progress {

QLabel* MakeTitleLabel(QWidget* parent)
{
    auto* label = ui::Named<QLabel>(parent, "lblTitle");
    QFont titleFont = parent->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    label->setFont(titleFont);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* MakeDetailLabel(QWidget* parent)
{
    auto* label = ui::Named<QLabel>(parent, "lblDetail");
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QTreeWidget* MakeRowList(QWidget* parent, const char* name, const QString& accessibleName,
                         const QStringList& headers, int stretch)
{
    auto* list = ui::Named<QTreeWidget>(parent, name);
    list->setAccessibleName(accessibleName);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setColumnCount(static_cast<int>(headers.size()));
    list->setHeaderLabels(headers);
    // The last column would otherwise stretch as well and compete with the chosen one for the
    // spare width.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(stretch, QHeaderView::Stretch);
    return list;
}

QProgressBar* AddRowBar(QTreeWidget* list, QTreeWidgetItem* item, int column, const QString& name,
                        const QString& accessibleName)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setAccessibleName(accessibleName);
    bar->setRange(0, kBarSteps);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(list->fontMetrics().height() + 4);
    // The list takes ownership of the bar here, which is why it is created without a parent.
    list->setItemWidget(item, column, bar);
    return bar;
}

} // namespace progress
