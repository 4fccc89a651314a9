#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The parts the Build progress windows share: the outcome's title and
// detail above a list of rows, each row with its progress bar.
namespace progress {

// Progress bars count in thousandths, so slow phases still move.
inline constexpr int kBarSteps = 1000;

// The big bold title ("Building", "Build succeeded", ...), selectable.
QLabel* MakeTitleLabel(QWidget* parent);
// The line below it, wrapped and selectable.
QLabel* MakeDetailLabel(QWidget* parent);

// A list of rows with these column headers, one selected at a time, the
// column `stretch` taking the width left over.
QTreeWidget* MakeRowList(QWidget* parent, const char* name, const QString& accessibleName,
                         const QStringList& headers, int stretch);

// The progress bar of a row, in its column of the list.
QProgressBar* AddRowBar(QTreeWidget* list, QTreeWidgetItem* item, int column, const QString& name,
                        const QString& accessibleName);

} // namespace progress
